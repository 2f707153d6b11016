// The page's current run (front/web/wasm/exports.cc), for the other C
// functions of the page's module.
#ifndef NURUKA_FRONT_WEB_WASM_CURRENT_RUN_H_
#define NURUKA_FRONT_WEB_WASM_CURRENT_RUN_H_

namespace nuruka {

struct Session;

// The session of the run that nuruka_start began, ended or not; null
// before the first.
Session* CurrentSession();

}  // namespace nuruka

#endif  // NURUKA_FRONT_WEB_WASM_CURRENT_RUN_H_
