// Boost.JSON compiled from its headers into the fuzz build, instrumented
// like nuruka's own code, so that the fuzzer steers through the parser
// under the protocol's and the export's readers too.
#include <boost/json/src.hpp>
