// Test-only: a real PostgreSQL server of the test program's own, made with
// Debian's binaries (the newest under /usr/lib/postgresql/*/bin) in a
// temporary folder, listening on a Unix socket in that folder and on no
// TCP port, with fsync off (its data dies with the test).
//
// The server is started the first time a test asks for it and stopped once,
// when the test program ends: by a global test environment's TearDown, by
// atexit, and, if the program dies without either (a crash, abort, kill
// -9), by a watchdog process that waits for the program's end on a pipe and
// then stops the server and removes its folder.  Each test takes a fresh
// database of its own (CreateDatabase).
//
// PostgreSQL refuses to run as root, and the tests may: the folder is then
// given to the user `nobody`, and initdb and pg_ctl run through
// `runuser -u nobody --`.  Root may still connect to the socket.
#ifndef NURUKA_TESTING_POSTGRES_SERVER_H_
#define NURUKA_TESTING_POSTGRES_SERVER_H_

#include <fcntl.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace nuruka {

class PostgresServer {
 public:
  // The program's server, started on the first call; null if it cannot be
  // started, with the reason (and the server's own log) in *error.
  static PostgresServer* Shared(std::string* error) {
    static std::string failure;
    State& s = state();
    if (s.server == nullptr && failure.empty()) {
      std::unique_ptr<PostgresServer> server(new PostgresServer);
      if (server->Start(&failure)) {
        s.server = server.release();
        atexit(StopShared);
      } else if (failure.empty()) {
        failure = "PostgreSQL did not start";
      }
    }
    if (s.server == nullptr) *error = failure;
    return s.server;
  }

  // Stops the program's server, if it runs.
  static void StopShared() {
    State& s = state();
    delete s.server;
    s.server = nullptr;
  }

  // A libpq connection string for a new, empty database; "" on failure,
  // with the reason in *error.
  std::string CreateDatabase(std::string* error) {
    const std::string name = "nuruka_test_" + std::to_string(++databases_);
    PGconn* admin = PQconnectdb(Conninfo("postgres").c_str());
    std::string conninfo;
    if (PQstatus(admin) != CONNECTION_OK) {
      *error = PQerrorMessage(admin);
    } else {
      // The name is ours (a counter), never a test's data.
      PGresult* r = PQexec(admin, ("CREATE DATABASE " + name).c_str());
      if (PQresultStatus(r) == PGRES_COMMAND_OK) {
        conninfo = Conninfo(name);
      } else {
        *error = PQresultErrorMessage(r);
      }
      PQclear(r);
    }
    PQfinish(admin);
    return conninfo;
  }

  // A connection string for the database `name` of this server.
  std::string Conninfo(const std::string& name) const {
    return "host=" + dir_ + " user=postgres dbname=" + name;
  }
  // The same as a URI, as nuruka-table's --database takes it.
  std::string Uri(const std::string& name) const {
    return "postgresql:///" + name + "?host=" + dir_ + "&user=postgres";
  }

  ~PostgresServer() {
    if (started_) {
      Run(Command({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-m", "fast", "-w",
                   "stop"}),
          dir_ + "/stop.log");
    }
    // The watchdog sees the pipe close, removes the folder and ends.
    if (watchdog_pipe_ >= 0) close(watchdog_pipe_);
    if (watchdog_ > 0) waitpid(watchdog_, nullptr, 0);
  }

 private:
  struct State {
    PostgresServer* server = nullptr;
  };
  static State& state() {
    static State s;
    return s;
  }

  PostgresServer() = default;

  bool Start(std::string* error) {
    bin_ = NewestBin();
    if (bin_.empty()) {
      *error = "no PostgreSQL under /usr/lib/postgresql/*/bin (Debian: "
               "apt-get install postgresql)";
      return false;
    }
    std::string pattern =
        (std::filesystem::temp_directory_path() / "nuruka-pg-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      *error = "mkdtemp " + pattern + " failed";
      return false;
    }
    dir_ = pattern;
    if (geteuid() == 0) {
      const struct passwd* nobody = getpwnam("nobody");
      if (nobody == nullptr ||
          chown(dir_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
        *error = "cannot give " + dir_ + " to the user nobody";
        std::filesystem::remove_all(dir_);
        return false;
      }
      as_user_ = {"runuser", "-u", "nobody", "--"};
    }
    if (!StartWatchdog()) {
      *error = "cannot start the watchdog";
      std::filesystem::remove_all(dir_);
      return false;
    }
    const std::string log = dir_ + "/setup.log";
    if (!Run(Command({bin_ + "/initdb", "-D", dir_ + "/data", "-U", "postgres",
                      "-A", "trust", "-E", "UTF8", "--locale=C", "--no-sync"}),
             log)) {
      *error = "initdb failed:\n" + Slurp(log);
      return false;
    }
    // pg_ctl hands -o to a shell: the folder is quoted, and it is ours
    // (mkdtemp's name).
    started_ = Run(Command({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-l",
                            dir_ + "/server.log", "-w", "-t", "60", "-o",
                            "-k '" + dir_ +
                                "' -c listen_addresses='' -F"
                                " -c max_connections=40"
                                " -c shared_buffers=16MB",
                            "start"}),
                   log);
    if (!started_) {
      *error = "pg_ctl start failed:\n" + Slurp(log) + Slurp(dir_ + "/server.log");
      return false;
    }
    return true;
  }

  // The bin folder of the newest PostgreSQL installed, or "".
  static std::string NewestBin() {
    std::string best;
    long best_version = -1;
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
      const std::string name = entry.path().filename().string();
      const long version = strtol(name.c_str(), nullptr, 10);
      const std::string bin = entry.path().string() + "/bin";
      if (version > best_version &&
          access((bin + "/initdb").c_str(), X_OK) == 0) {
        best_version = version;
        best = bin;
      }
    }
    return best;
  }

  std::vector<std::string> Command(std::vector<std::string> args) const {
    std::vector<std::string> command = as_user_;
    command.insert(command.end(), args.begin(), args.end());
    return command;
  }

  // Runs `command` in the folder, its output appended to `log`; whether it
  // exited 0.
  bool Run(const std::vector<std::string>& command,
           const std::string& log) const {
    std::vector<char*> argv;
    for (const std::string& arg : command) {
      argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                         0644);
    const pid_t pid = fork();
    if (pid < 0) {
      if (out >= 0) close(out);
      return false;
    }
    if (pid == 0) {
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
      }
      if (chdir(dir_.c_str()) != 0) _exit(126);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    if (out >= 0) close(out);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // A process of its own session that reads the pipe until this program
  // closes it, by StopShared or by dying, then stops the server (at once:
  // if the program died, nothing is worth keeping) and removes the folder.
  bool StartWatchdog() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    std::vector<std::string> command = {
        "/bin/sh", "-c",
        "d=$1; shift; read -r _ <&3; \"$@\" >/dev/null 2>&1; rm -rf \"$d\"",
        "sh", dir_};
    for (const std::string& arg : Command(
             {bin_ + "/pg_ctl", "-D", dir_ + "/data", "-m", "immediate",
              "stop"})) {
      command.push_back(arg);
    }
    std::vector<char*> argv;
    for (const std::string& arg : command) {
      argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
      close(fds[0]);
      close(fds[1]);
      return false;
    }
    if (pid == 0) {
      setsid();
      // Not stopped by a signal meant for the test program's group.
      signal(SIGINT, SIG_IGN);
      // Fd 3 without O_CLOEXEC, so that the shell has it.
      if (fds[0] == 3) {
        fcntl(3, F_SETFD, 0);
      } else {
        dup2(fds[0], 3);
      }
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[0]);
    watchdog_pipe_ = fds[1];
    watchdog_ = pid;
    return true;
  }

  static std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in),
                       std::istreambuf_iterator<char>());
  }

  std::string bin_;
  std::string dir_;
  std::vector<std::string> as_user_;  // runuser ..., when root
  bool started_ = false;
  int watchdog_pipe_ = -1;
  pid_t watchdog_ = -1;
  int databases_ = 0;
};

// Stops the server when the tests are done, before the program's static
// objects go.
class StopPostgresServer : public ::testing::Environment {
 public:
  void TearDown() override { PostgresServer::StopShared(); }
};

inline ::testing::Environment* const kStopPostgresServer =
    ::testing::AddGlobalTestEnvironment(new StopPostgresServer);

}  // namespace nuruka

#endif  // NURUKA_TESTING_POSTGRES_SERVER_H_
