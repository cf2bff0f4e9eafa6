// The checked entry points of the GUI extension: the state machine of create and destroy, and the
// guards in front of every operation on the embedded editor.
#include "ClapPlugin.h"

#include <cmath>
#include <sstream>

namespace clap::helpers
{

// The positional initializer must follow the field order of clap_plugin_gui; swapping two entries
// of the same signature would still compile but route calls to the wrong handler.
const clap_plugin_gui Plugin::guiExtension = {
    clapGuiIsApiSupported, clapGuiGetPreferredApi, clapGuiCreate,  clapGuiDestroy,        clapGuiSetScale,
    clapGuiGetSize,        clapGuiCanResize,       clapGuiGetResizeHints, clapGuiAdjustSize, clapGuiSetSize,
    clapGuiSetParent,      clapGuiSetTransient,    clapGuiSuggestTitle,   clapGuiShow,       clapGuiHide,
};

// The reported text is name followed by the rest. Example: "clap_plugin_gui.show" gives
// "clap_plugin_gui.show() was called without a prior call to clap_plugin_gui.create()".
bool Plugin::guiCreatedFor (const char* name) const
{
    if (guiCreated)
        return true;

    hostMisbehaving (std::string (name) + "() was called without a prior call to clap_plugin_gui.create()");
    return false;
}

bool Plugin::clapGuiIsApiSupported (const clap_plugin* record, const char* api, bool isFloating) noexcept
{
    auto& self = pluginFromClap (record);
    self.checkMainThread ("clap_plugin_gui.is_api_supported");

    if (api == nullptr)
    {
        self.hostMisbehaving ("clap_plugin_gui.is_api_supported() was called with a null api");
        return false;
    }

    return self.guiIsApiSupported (api, isFloating);
}

bool Plugin::clapGuiGetPreferredApi (const clap_plugin* record, const char** api, bool* isFloating) noexcept
{
    auto& self = pluginFromClap (record);
    self.checkMainThread ("clap_plugin_gui.get_preferred_api");
    return self.guiGetPreferredApi (api, isFloating);
}

// guiCreated turns true only when guiCreate succeeds, so after a failed create, every call that
// needs the GUI, and destroy, reports misuse.
bool Plugin::clapGuiCreate (const clap_plugin* record, const char* api, bool isFloating) noexcept
{
    auto& self = pluginFromClap (record);
    self.checkMainThread ("clap_plugin_gui.create");

    if (self.guiCreated)
    {
        self.hostMisbehaving ("clap_plugin_gui.create() was called while the plugin gui was already created");
        return false;
    }

    // A null api is accepted only for a floating window; an embedded window needs a named window
    // system to match its parent handle.
    if (api == nullptr && ! isFloating)
    {
        self.hostMisbehaving ("clap_plugin_gui.create() was called with a null api and a non floating window");
        return false;
    }

    // A handle of another window system would later be taken for one of ours.
    if (api != nullptr && ! isFloating && ! self.guiIsApiSupported (api, false))
    {
        self.hostMisbehaving (std::string ("clap_plugin_gui.create() was called with an api the plugin does not support: ") + api);
        return false;
    }

    // Stored before guiCreate runs so the subclass can read it while building the editor.
    self.guiFloating = isFloating;
    const bool created = self.guiCreate (api, isFloating);

    if (created)
        self.guiCreated = true;

    return created;
}

// guiDestroy runs while guiCreated is still true, and both flags are cleared after it, so the next
// create starts from the not-created state.
void Plugin::clapGuiDestroy (const clap_plugin* record) noexcept
{
    auto& self = pluginFromClap (record);
    self.checkMainThread ("clap_plugin_gui.destroy");

    if (! self.guiCreated)
    {
        self.hostMisbehaving ("clap_plugin_gui.destroy() was called while the plugin gui not created");
        return;
    }

    self.guiDestroy();
    self.guiCreated = false;
    self.guiFloating = false;
}

bool Plugin::clapGuiSetScale (const clap_plugin* record, double scale) noexcept
{
    auto& self = pluginFromClap (record);
    self.checkMainThread ("clap_plugin_gui.set_scale");

    if (! self.guiCreatedFor ("clap_plugin_gui.set_scale"))
        return false;

    // Zero, a negative or no number at all would make the editor's transform singular.
    if (! (std::isfinite (scale) && scale > 0.0))
    {
        std::ostringstream message;
        message << "clap_plugin_gui.set_scale() was called with a scale that is not a positive finite number: " << scale;
        self.hostMisbehaving (message.str());
        return false;
    }

    return self.guiSetScale (scale);
}

// Checks run in a fixed order: thread, then created, then pointers. checkMainThread returns
// nothing, so a wrong thread is only reported and the later checks still decide the result.
bool Plugin::guiSizeCallAllowed (const char* name, const uint32_t* width, const uint32_t* height) const
{
    checkMainThread (name);

    if (! guiCreatedFor (name))
        return false;

    if (width == nullptr || height == nullptr)
    {
        hostMisbehaving (std::string (name) + "() was called with a null width or height pointer");
        return false;
    }

    return true;
}

bool Plugin::clapGuiGetSize (const clap_plugin* record, uint32_t* width, uint32_t* height) noexcept
{
    auto& self = pluginFromClap (record);
    // The name "clap_plugin_gui.size" is the one that appears in any report. guiGetSize runs only
    // when guiSizeCallAllowed returns true.
    return self.guiSizeCallAllowed ("clap_plugin_gui.size", width, height) && self.guiGetSize (width, height);
}

bool Plugin::clapGuiCanResize (const clap_plugin* record) noexcept
{
    auto& self = pluginFromClap (record);
    self.checkMainThread ("clap_plugin_gui.can_resize");
    // The && stops early, so guiCanResize is never asked before the GUI exists.
    return self.guiCreatedFor ("clap_plugin_gui.can_resize") && self.guiCanResize();
}

bool Plugin::clapGuiGetResizeHints (const clap_plugin* record, clap_gui_resize_hints* hints) noexcept
{
    auto& self = pluginFromClap (record);
    self.checkMainThread ("clap_plugin_gui.get_resize_hints");
    return self.guiCreatedFor ("clap_plugin_gui.get_resize_hints") && self.guiGetResizeHints (hints);
}

bool Plugin::clapGuiAdjustSize (const clap_plugin* record, uint32_t* width, uint32_t* height) noexcept
{
    auto& self = pluginFromClap (record);
    return self.guiSizeCallAllowed ("clap_plugin_gui.adjust_size", width, height) && self.guiAdjustSize (width, height);
}

bool Plugin::clapGuiSetSize (const clap_plugin* record, uint32_t width, uint32_t height) noexcept
{
    auto& self = pluginFromClap (record);
    self.checkMainThread ("clap_plugin_gui.set_size");

    if (! self.guiCreatedFor ("clap_plugin_gui.set_size"))
        return false;

    // Resizing requests are refused outright for a fixed-size editor, so guiSetSize never sees
    // them.
    if (! self.guiCanResize())
    {
        self.hostMisbehaving ("clap_plugin_gui.set_size() was called but the gui is not resizable");
        return false;
    }

    uint32_t adjustedWidth = width;
    uint32_t adjustedHeight = height;

    // A mismatch is only reported; the host's own size still goes to guiSetSize. With the default
    // guiAdjustSize, which returns guiGetSize, any size other than the current one is reported.
    // Example: 801x600 against a current 800x600 reports "801x600 vs 800x600" and then calls
    // guiSetSize(801, 600). If guiAdjustSize fails, nothing is compared.
    if (self.guiAdjustSize (&adjustedWidth, &adjustedHeight) && (adjustedWidth != width || adjustedHeight != height))
    {
        std::ostringstream message;
        message << "clap_plugin_gui.set_size() was called with a size which was not adjusted by clap_plugin_gui.adjust_size(): "
                << width << "x" << height << " vs " << adjustedWidth << "x" << adjustedHeight;
        self.hostMisbehaving (message.str());
    }

    return self.guiSetSize (width, height);
}

bool Plugin::clapGuiSetParent (const clap_plugin* record, const clap_window* window) noexcept
{
    auto& self = pluginFromClap (record);
    self.checkMainThread ("clap_plugin_gui.set_parent");

    if (! self.guiCreated)
    {
        self.hostMisbehaving ("clap_plugin_gui.set_parent() was called while the plugin gui was not created");
        return false;
    }

    // guiFloating was fixed at create time, so embedding is refused for a window created as
    // floating.
    if (self.guiFloating)
    {
        self.hostMisbehaving ("clap_plugin_gui.set_parent() was called while the plugin gui is a floating window, use set_transient() instead");
        return false;
    }

    if (window == nullptr)
    {
        self.hostMisbehaving ("clap_plugin_gui.set_parent() was called with a null window");
        return false;
    }

    // The record says which window system its handle belongs to; another one's handle is no
    // window of ours.
    if (window->api != nullptr && ! self.guiIsApiSupported (window->api, false))
    {
        self.hostMisbehaving (std::string ("clap_plugin_gui.set_parent() was called with a window of an unsupported api: ")
                              + window->api);
        return false;
    }

    // Checked last, after the api, so a handle of an unsupported system is reported as such even
    // when it is also null.
    if (window->ptr == nullptr)
    {
        self.hostMisbehaving ("clap_plugin_gui.set_parent() was called with an empty window handle");
        return false;
    }

    return self.guiSetParent (window);
}

bool Plugin::clapGuiSetTransient (const clap_plugin* record, const clap_window* window) noexcept
{
    auto& self = pluginFromClap (record);
    self.checkMainThread ("clap_plugin_gui.set_transient");

    if (! self.guiCreated)
    {
        self.hostMisbehaving ("clap_plugin_gui.set_transient() was called while the plugin gui was not created");
        return false;
    }

    // set_transient mirrors set_parent: it is accepted only for a floating window.
    if (! self.guiFloating)
    {
        self.hostMisbehaving ("clap_plugin_gui.set_transient() was called while the plugin gui isn't a floating window, use set_parent() instead");
        return false;
    }

    return self.guiSetTransient (window);
}

void Plugin::clapGuiSuggestTitle (const clap_plugin* record, const char* title) noexcept
{
    auto& self = pluginFromClap (record);
    self.checkMainThread ("clap_plugin_gui.suggest_title");

    if (! self.guiCreatedFor ("clap_plugin_gui.suggest_title"))
        return;

    // A title is only meaningful for a floating window, so embedded editors never receive one.
    if (! self.guiFloating)
    {
        self.hostMisbehaving ("clap_plugin_gui.suggest_title() but the gui was not created as a floating window");
        return;
    }

    if (title == nullptr)
    {
        self.hostMisbehaving ("clap_plugin_gui.suggest_title() was called with a null title");
        return;
    }

    self.guiSuggestTitle (title);
}

bool Plugin::clapGuiShow (const clap_plugin* record) noexcept
{
    auto& self = pluginFromClap (record);
    self.checkMainThread ("clap_plugin_gui.show");
    // Show and hide only require a created GUI; neither checks floating, so both window kinds
    // accept them.
    return self.guiCreatedFor ("clap_plugin_gui.show") && self.guiShow();
}

bool Plugin::clapGuiHide (const clap_plugin* record) noexcept
{
    auto& self = pluginFromClap (record);
    self.checkMainThread ("clap_plugin_gui.hide");
    return self.guiCreatedFor ("clap_plugin_gui.hide") && self.guiHide();
}

} // namespace clap::helpers
