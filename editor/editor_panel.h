// The whole editor without a window system: every control's state and the
// pixels it shows, the 20 ms refresh that keeps them in step with the effect,
// the about panel, and the pointer handling of a panel that is one window.
// A platform half makes the windows, feeds the panel its timer and pointer
// events and shows the parts the panel reports as changed; it draws nothing
// itself, so every platform shows the same pixels.
//
// One thread at a time: the thread that runs the editor's window.
#pragma once

#include <cstdint>

#include "editor/button_logic.h"
#include "editor/dial_logic.h"
#include "editor/layout.h"
#include "editor/scope_image.h"
#include "shell/editor_link.h"

namespace ambrix::editor {

// The effect's parameters as the editor reads them and the user sets them.
class ParameterPort {
public:
    virtual float getParameter(int index) = 0;
    // Stores the value and reports it to the host as the user's change.
    virtual void setParameterAutomated(int index, float value) = 0;

protected:
    ~ParameterPort() = default;
};

constexpr int kOptionsPerSelector = 3;

// The parts of the panel that need showing again, one bit each: the dials,
// the selector options (selector x 3 + option), the toggles, the displays,
// and the panel as a whole (the background or the about panel, with every
// control over it).
using PanelChanges = std::uint32_t;
constexpr int kFirstOptionPart = kDialCount;
constexpr int kFirstTogglePart = kFirstOptionPart + kSelectorCount * kOptionsPerSelector;
constexpr int kFirstDisplayPart = kFirstTogglePart + kToggleCount;
constexpr int kWholePanelPart = kFirstDisplayPart + kDisplayCount;
constexpr int kPanelParts = kWholePanelPart + 1;
static_assert(kPanelParts <= 32, "one bit per part");

constexpr PanelChanges partBit(int part) { return PanelChanges{1} << part; }
constexpr PanelChanges kWholePanel = partBit(kWholePanelPart);

struct PanelDial {
    DialState state;
    Rect rect = {0, 0, 0, 0};
    PixelImage body;   // the background crop with the knob body (every LED unlit) over it
    PixelImage lit;    // the background crop with the whole lit ring over it
    PixelImage shown;  // what the last paint showed, kept to paint without allocating
    bool live() const { return !body.empty(); }
};

struct PanelButton {
    ButtonState state;
    Rect rect = {0, 0, 0, 0};
    PixelImage frames;  // the four frames over the background crop, one below the other
    bool live() const { return !frames.empty(); }
    // Row of frames where the current state's frame starts.
    int frameTop() const { return state.state * rect.height(); }
};

struct PanelDisplay {
    ScopeImage scope;  // where the refresh draws
    Rect rect = {0, 0, 0, 0};
    PixelImage shown;  // the image at full strength, as the last refresh left it
    bool live() const { return !scope.empty() && !shown.empty(); }
};

// The three options of a selector, lit as one radio group.
struct PanelSelector {
    PanelButton options[kOptionsPerSelector];
    int selected = -1;  // the lit option, -1 = none yet
};

class EditorPanel {
public:
    EditorPanel();

    // The panel and about images; once, when the editor is made. Without a
    // readable panel image the size is 0 x 0.
    void loadArt();
    int width() const { return background_.width; }
    int height() const { return background_.height; }
    const PixelImage& background() const { return background_; }
    const PixelImage& aboutImage() const { return about_; }

    // Every control's images, composed over its crop of the panel, as the
    // editor's opening makes its controls; a control whose images cannot be
    // read stays dead (no pixels, no input). releaseControls frees the images
    // again and keeps every value, state and selection, so a reopened editor
    // shows the last picture before its first refresh corrects it.
    void buildControls();
    void releaseControls();

    // The 20 ms refresh: the analyzer when the effect left fresh pairs (or,
    // right after the controls were built, its last ones), the three X-Y
    // scopes from their rings, then the dials, selectors and toggles
    // polled (a dial the user moved sends its value instead). Nothing while
    // the about panel is shown.
    void tick(ParameterPort& parameters, EditorLink& link, ScopeRingStore& rings);

    // A button's change notification: what control id does with the button's
    // new state (select an option, set a parameter).
    void controlChanged(int controlId, int newState, ParameterPort& parameters);
    // A left click on the panel itself (outside every control, or anywhere
    // while the about panel is shown): closes the about panel, or opens it from
    // the logo.
    void panelClicked(int x, int y);

    // The pointer of a panel that is a single window, in its coordinates: the
    // press goes to the live control under it, or to the panel, and the
    // control keeps the pointer until the release, as a captured window does.
    void pointerPressed(int x, int y, bool ctrl, ParameterPort& parameters);
    void pointerMoved(int x, int y, bool shift);
    void pointerReleased();
    // Another client took the pointer: a dial drag ends there.
    void pointerLost();

    // Paints dial i for its current value and returns the picture.
    const PixelImage& paintDial(int i);
    // Composes the changed parts into image (the panel's size, made so when it
    // is not): every live control over the background, or the about panel.
    void compose(PixelImage& image, PanelChanges parts);
    // The rectangle of a part, in panel coordinates.
    Rect partRect(int part) const;

    // What changed since the last call; clears the record.
    PanelChanges takeChanges() {
        const PanelChanges taken = changes_;
        changes_ = 0;
        return taken;
    }

    bool aboutShown = false;
    PanelDial dials[kDialCount];
    PanelSelector selectors[kSelectorCount];
    PanelButton toggles[kToggleCount];
    PanelDisplay displays[kDisplayCount];

private:
    // Where a single-window panel's press went; it gets the rest of the drag.
    enum class PointerOwner { none, dial, option, toggle };

    void selectOption(int selector, int option);
    void setButtonState(PanelButton& button, int part, int newState);
    void showDisplay(int i);
    PanelButton* ownedButton();
    void pressButton(PanelButton& button, int part, ParameterPort& parameters);

    PixelImage background_;
    PixelImage about_;
    LedArc arc_;
    AnalyzerPair analyzerPairs_[kAnalyzerPairCount] = {};
    // The analyzer's last pairs are in cell 3 of the rings, which outlive the
    // controls: a reopened editor draws them again on its first refresh,
    // since the effect only leaves fresh pairs when a setting changes.
    bool analyzerHasPairs_ = false;
    bool analyzerRedraw_ = false;
    PanelChanges changes_ = 0;
    PointerOwner owner_ = PointerOwner::none;
    int ownerIndex_ = 0;  // the dial, the selector x 3 + option, or the toggle
};

}  // namespace ambrix::editor
