// The editor inside the host's window: creation and destruction, the host's scale and sizes, the
// parent window, and the host timer that drives JUCE's message queue where nothing else would.
#include "ClapJuceWrapper.h"
#include "EditorWrapperComponent.h"
#include "JuceEventPump.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace velmora
{

namespace
{
// The window system whose handles set_parent receives in this build.
#if JUCE_WINDOWS
constexpr const char* nativeWindowApi = CLAP_WINDOW_API_WIN32;
#elif JUCE_MAC
constexpr const char* nativeWindowApi = CLAP_WINDOW_API_COCOA;
#else
constexpr const char* nativeWindowApi = CLAP_WINDOW_API_X11;
#endif

void* nativeHandle (const clap_window& window) noexcept
{
#if JUCE_WINDOWS
    return window.win32;
#elif JUCE_MAC
    return window.cocoa;
#else
    return reinterpret_cast<void*> (window.x11);
#endif
}

int toInt (uint32_t value) noexcept
{
    return static_cast<int> (std::min<uint32_t> (value, INT_MAX));
}

uint32_t clampToLimits (uint32_t value, uint32_t minimum, uint32_t maximum) noexcept
{
    if (value < minimum)
        return minimum;

    if (value > maximum)
        return maximum;

    return value;
}

constexpr const char* undrivenEditor = ", so the editor cannot be driven: it will not repaint, animate or answer input";
} // namespace

bool ClapJuceWrapper::offersGui() const
{
    return processor->hasEditor();
}

juce::AudioProcessorEditor* ClapJuceWrapper::editor() const noexcept
{
    return editorWrapper != nullptr ? editorWrapper->getEditor() : nullptr;
}

bool ClapJuceWrapper::guiIsApiSupported (const char* api, bool isFloating)
{
    return ! isFloating && api != nullptr && std::strcmp (api, nativeWindowApi) == 0;
}

bool ClapJuceWrapper::guiCreate (const char* /*api*/, bool isFloating)
{
    if (isFloating)
        return false;

    const juce::MessageManagerLock lock;

    if (editorWrapper == nullptr)
        editorWrapper = std::make_unique<EditorWrapperComponent> (hostAccess, *this);

    // The processor's editor is never owned twice: one that is already open elsewhere means none here.
    std::unique_ptr<juce::AudioProcessorEditor> newEditor;

    if (processor->getActiveEditor() == nullptr)
        newEditor.reset (processor->createEditorAndMakeActive());

    editorWrapper->setEditor (std::move (newEditor), guiScale);

    if (editor() == nullptr)
        return false;

    startPumpTimerForEditor();
    return true;
}

void ClapJuceWrapper::guiDestroy()
{
    // The wrapper's destructor dismisses open menus and tells the processor its editor goes.
    editorWrapper.reset();

    // The timer stays: JUCE's queue needs it with or without an editor.
    editorParented = false;
}

bool ClapJuceWrapper::guiSetScale (double scale)
{
    // Some hosts give a percentage.
    const double factor = scale > 50.0 ? scale * 0.01 : scale;
    guiScale = static_cast<float> (std::clamp (factor, minGuiScale, maxGuiScale));

    if (editorWrapper != nullptr)
        editorWrapper->applyScale (guiScale);

    return true;
}

bool ClapJuceWrapper::guiGetSize (uint32_t* width, uint32_t* height)
{
    const juce::MessageManagerLock lock;

    if (editorWrapper == nullptr)
        return false;

    *width = static_cast<uint32_t> (editorWrapper->getWidth());
    *height = static_cast<uint32_t> (editorWrapper->getHeight());
    return true;
}

bool ClapJuceWrapper::guiCanResize() const
{
    const auto* e = editor();
    return e != nullptr && e->isResizable();
}

bool ClapJuceWrapper::guiAdjustSize (uint32_t* width, uint32_t* height)
{
    auto* e = editor();

    if (e == nullptr || ! e->isResizable())
        return false;

    const auto* constrainer = e->getConstrainer();

    if (constrainer == nullptr)
        return true;

    int limits[] = { constrainer->getMinimumWidth(), constrainer->getMaximumWidth(), constrainer->getMinimumHeight(),
                     constrainer->getMaximumHeight() };

    if (std::abs (guiScale - 1.0f) > 0.001f)
        for (auto& limit : limits)
            limit = juce::roundToInt (static_cast<float> (limit) * guiScale);

    const auto limit = [&limits] (int index) { return static_cast<uint32_t> (std::max (0, limits[index])); };
    const uint32_t newHeight = clampToLimits (*height, limit (2), limit (3));
    const double aspectRatio = constrainer->getFixedAspectRatio();

    if (aspectRatio > 0.0)
        *width = static_cast<uint32_t> (std::roundf (static_cast<float> (newHeight) * static_cast<float> (aspectRatio)));
    else
        *width = clampToLimits (*width, limit (0), limit (1));

    *height = newHeight;
    return true;
}

bool ClapJuceWrapper::guiSetSize (uint32_t width, uint32_t height)
{
    // Only reached when guiCanResize says yes, so there is an editor.
    // The component's resized passes the size on to the editor; nothing goes back to the host.
    editorWrapper->setBounds (editorWrapper->getX(), editorWrapper->getY(), toInt (width), toInt (height));
    return true;
}

bool ClapJuceWrapper::guiSetParent (const clap_window* window)
{
    editorParented = true;

    auto& component = *editorWrapper;
    component.setVisible (false);
    component.setBounds (0, 0, component.getWidth(), component.getHeight());
    component.addToDesktop (0, nativeHandle (*window));

    if (auto* peer = component.getPeer())
    {
        // The host's sizes are the window system's pixels and the host's scale reaches the editor
        // through set_scale; the display's own scale would apply it a second time.
        peer->setCustomPlatformScaleFactor (1.0);
        peer->setBounds (component.getBounds(), false);
    }

    component.setVisible (true);
    return true;
}

bool ClapJuceWrapper::guiShow()
{
    return editorParented;
}

//==================================================================================================
// Registers the timer that runs JUCE's pending work, quietly: false when the host has no complete
// timer support or refuses the timer.
bool ClapJuceWrapper::registerPumpTimer() noexcept
{
    if (! juceNeedsEventPump())
        return false;

    if (pumpTimerId != CLAP_INVALID_ID)
        return true;

    if (! hostAccess.hasTimerSupport())
        return false;

    hostAccess.checkHostCallOnMainThread ("timer_support.register_timer");
    clap_id id = CLAP_INVALID_ID;

    if (! hostAccess.hostTimerSupport->register_timer (hostAccess.host, pumpTimerPeriodMs, &id) || id == CLAP_INVALID_ID)
        return false;

    pumpTimerId = id;
    return true;
}

// An editor needs the timer above all: without it, it would never repaint or answer input. If
// init could not register it, this tries once more and tells the host what is missing.
void ClapJuceWrapper::startPumpTimerForEditor()
{
    if (! juceNeedsEventPump() || pumpTimerId != CLAP_INVALID_ID)
        return;

    if (! hostAccess.canUseTimerSupport())
    {
        hostAccess.log (CLAP_LOG_HOST_MISBEHAVING,
                        (std::string ("the host offers no clap_host_timer_support") + undrivenEditor).c_str());
        return;
    }

    if (! registerPumpTimer())
        hostAccess.log (CLAP_LOG_HOST_MISBEHAVING,
                        (std::string ("the host refused to register the editor's timer") + undrivenEditor).c_str());
}

void ClapJuceWrapper::stopPumpTimer()
{
    if (pumpTimerId == CLAP_INVALID_ID)
        return;

    hostAccess.checkHostCallOnMainThread ("timer_support.unregister_timer");
    hostAccess.hostTimerSupport->unregister_timer (hostAccess.host, pumpTimerId);
    pumpTimerId = CLAP_INVALID_ID;
}

void ClapJuceWrapper::onTimer (clap_id timerId)
{
    // Timers that are not ours do nothing.
    if (timerId == pumpTimerId && pumpTimerId != CLAP_INVALID_ID)
        dispatchPendingJuceEvents (pumpTimerBudgetMs);
}

} // namespace velmora
