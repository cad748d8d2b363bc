#include <gtest/gtest.h>

// After the test framework: Xlib's macros (None, Bool, ...) would break its headers.
#include <X11/Xlib.h>
#include <dlfcn.h>

namespace
{
// Xlib's default error handler ends the process on any error, and the framework replaces it only in
// a standalone application, which a test program is not. The window tests share one display and
// run side by side, so a query about a window that another test process has just closed would end
// this one. Errors are ignored instead, as the framework does in an application.
class TolerantXErrorHandling : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The same library the framework loads at run time; without one there are no windows.
        auto* library = dlopen ("libX11.so.6", RTLD_LAZY);
        if (library == nullptr)
            return;

        using SetErrorHandler = XErrorHandler (*) (XErrorHandler);
        if (auto* setErrorHandler = reinterpret_cast<SetErrorHandler> (dlsym (library, "XSetErrorHandler")))
            setErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    }
};

[[maybe_unused]] const auto* const tolerantXErrorHandling =
    ::testing::AddGlobalTestEnvironment (new TolerantXErrorHandling);
} // namespace
