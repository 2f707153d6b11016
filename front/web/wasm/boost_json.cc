// Boost.JSON, header-only, for the page's WebAssembly verifier (export.cc
// reads the export with it): its compiled library is built for the native
// programs only.  The build exposes /usr/include/boost alone to Emscripten
// (front/web/CMakeLists.txt), never the rest of the system's headers.
#include <boost/json/src.hpp>
