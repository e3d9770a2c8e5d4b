/*
 * Opens libX11 at run time and fills a table of function pointers by symbol name. The table is
 * handed out complete or not at all, so a caller needs to test only the pointer from get, not each
 * entry.
 */
#include "platform/linux/XlibApi.h"

#include <dlfcn.h>

namespace lumenoid
{
namespace
{
template <typename Fn>
bool resolve (void* lib, Fn& fn, const char* name)
{
    // The cast takes its type from the field, so the compiler cannot notice a name paired with the
    // wrong field.
    fn = reinterpret_cast<Fn> (dlsym (lib, name));
    return fn != nullptr;
}

XlibApi* load()
{
    void* lib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    if (lib == nullptr)
        lib = dlopen ("libX11.so", RTLD_NOW | RTLD_GLOBAL);
    if (lib == nullptr)
        return nullptr;

    static XlibApi api; // the library stays loaded for the life of the process
    // The chain stops at the first missing symbol and leaves later entries null.
    const bool ok = resolve (lib, api.openDisplay, "XOpenDisplay")
                    && resolve (lib, api.closeDisplay, "XCloseDisplay")
                    && resolve (lib, api.defaultScreen, "XDefaultScreen")
                    && resolve (lib, api.rootWindow, "XRootWindow")
                    && resolve (lib, api.createColormap, "XCreateColormap")
                    && resolve (lib, api.freeColormap, "XFreeColormap")
                    && resolve (lib, api.createWindow, "XCreateWindow")
                    && resolve (lib, api.destroyWindow, "XDestroyWindow")
                    && resolve (lib, api.moveResizeWindow, "XMoveResizeWindow")
                    && resolve (lib, api.mapWindow, "XMapWindow")
                    && resolve (lib, api.unmapWindow, "XUnmapWindow")
                    && resolve (lib, api.lowerWindow, "XLowerWindow")
                    && resolve (lib, api.flush, "XFlush")
                    && resolve (lib, api.sync, "XSync")
                    && resolve (lib, api.free, "XFree")
                    && resolve (lib, api.addExtension, "XAddExtension")
                    && resolve (lib, api.setExtensionError, "XESetError")
                    && resolve (lib, api.setWireToError, "XESetWireToError");
    return ok ? &api : nullptr;
}
} // namespace

const XlibApi* XlibApi::get()
{
    // The language runs this initialiser once even when threads race here; a failed load is
    // remembered too and not tried again.
    static const XlibApi* api = load();
    return api;
}
} // namespace lumenoid
