/*
 * Keeps a picture of every control and composes them into one panel image. loadArt must come
 * before buildControls, because each control is blended over its crop of the background. From then
 * on tick polls the parameters and draws the displays, while the pointer methods change control
 * states. Both record what needs showing as bits in changes_, which the caller takes and hands to
 * compose. A dial drag sets no bit itself: the next tick sees that the value differs from the
 * painted one, sends it and marks the dial.
 */
#include "editor/editor_panel.h"

#include <algorithm>
#include <cstring>

#include "editor/panel_art.h"
#include "editor/panel_sync.h"

namespace ambrix::editor {

namespace {

// A button image holds its frames one below the other.
PixelImage composedFrames(const PixelImage& background, int x, int y, PixelImage image) {
    // An empty result leaves the button without frames, so live() is false and it is neither drawn
    // nor pressed.
    if (image.empty()) return {};
    const int width = image.width;
    const int height = image.height / kButtonFrames;
    if (width <= 0 || height <= 0) return {};
    // This changes the pixels in place, so image is taken by value: the selector options are all
    // built from one LED image, which must not be premultiplied twice.
    premultiplyAlpha(image.pixels.data(), image.pixels.size());
    PixelImage frames(width, height * kButtonFrames);
    const PixelImage crop = background.crop(x, y, width, height);
    // All frames appear at the same spot on the panel, so each starts from the same piece of
    // background.
    for (int frame = 0; frame < kButtonFrames; ++frame) {
        std::copy(crop.pixels.begin(), crop.pixels.end(),
                  frames.pixels.begin() + std::size_t(frame) * crop.pixels.size());
    }
    composeOver(frames, image);
    return frames;
}

void buildButton(PanelButton& button, const PixelImage& background, int x, int y,
                 const PixelImage& image, int controlId) {
    button.state.controlId = controlId;
    button.state.setupTransitions();
    button.frames = composedFrames(background, x, y, image);
    const int height = button.frames.height / kButtonFrames;
    // Without frames the rectangle has no width or height and contains no point.
    button.rect = {x, y, x + button.frames.width, y + height};
}

// Copies the w x h block at (srcX, srcY) of source to (x, y) of target,
// clipped to both.
void copyBlock(PixelImage& target, int x, int y, const PixelImage& source, int srcX, int srcY,
               int w, int h) {
    // left, top, right and bottom are offsets within the block. A block 20 wide placed at x = -5
    // gets left = 5, so its columns 5 to 19 land in target columns 0 to 14.
    const int left = std::max({0, -x, -srcX});
    const int top = std::max({0, -y, -srcY});
    const int right = std::min({w, target.width - x, source.width - srcX});
    const int bottom = std::min({h, target.height - y, source.height - srcY});
    // Must be checked before the copy: a negative width converted to size_t would become a huge
    // byte count. An empty row range needs no check, since the loop then does not run.
    if (left >= right) return;
    for (int row = top; row < bottom; ++row) {
        const std::size_t from = std::size_t(srcY + row) * source.width + std::size_t(srcX + left);
        std::memcpy(&target.at(x + left, y + row), &source.pixels[from],
                    std::size_t(right - left) * sizeof(Pixel));
    }
}

}  // namespace

// Gives dials and displays their places from the layout tables before any image is loaded.
// buildControls later replaces them with rectangles sized by the images.
EditorPanel::EditorPanel() {
    for (int i = 0; i < kDialCount; ++i) {
        const int x = kDialPlaces[i].x;
        dials[i].rect = {x, kDialTop, x + kDialSize, kDialTop + kDialSize};
    }
    for (int i = 0; i < kDisplayCount; ++i) {
        const DisplayPlace& d = kDisplayPlaces[i];
        displays[i].rect = {d.x, d.y, d.x + d.width, d.y + d.height};
    }
}

void EditorPanel::loadArt() {
    background_ = loadPanelImage(IDB_BACKGROUND);
    about_ = loadPanelImage(IDB_ABOUT);
}

void EditorPanel::buildControls() {
    arc_ = LedArc::editorArc();
    PixelImage body = loadPanelImage(IDB_KNOB_BODY);
    // The body is premultiplied once and then composed into all the dials.
    premultiplyAlpha(body.pixels.data(), body.pixels.size());
    for (int i = 0; i < kDialCount; ++i) {
        PanelDial& dial = dials[i];
        dial.body = PixelImage();
        dial.lit = PixelImage();
        if (body.empty()) continue;
        PixelImage lit = loadPanelImage(kDialPlaces[i].litBitmap);
        premultiplyAlpha(lit.pixels.data(), lit.pixels.size());
        const int x = kDialPlaces[i].x;
        dial.rect = {x, kDialTop, x + body.width, kDialTop + body.height};
        dial.body = background_.crop(x, kDialTop, body.width, body.height);
        // Copied before the knob body goes on, so that the lit ring is blended over bare
        // background.
        dial.lit = dial.body;
        composeOver(dial.body, body);
        composeOver(dial.lit, lit);
        dial.shown = dial.body;
    }

    for (int i = 0; i < kDisplayCount; ++i) {
        const DisplayPlace& d = kDisplayPlaces[i];
        PanelDisplay& display = displays[i];
        const PixelImage image = loadPanelImage(d.bitmap);
        display.scope.create(image, d.plotWidth, d.plotHeight, d.scale, d.fade);
        display.rect = {d.x, d.y, d.x + image.width, d.y + image.height};
        // Gives shown the size of the scope's image, which the memcpy in showDisplay relies on.
        display.shown = display.scope.image();
    }

    const PixelImage led = loadPanelImage(IDB_ROUND_LED);
    for (int s = 0; s < kSelectorCount; ++s) {
        for (int option = 0; option < kOptionsPerSelector; ++option) {
            buildButton(selectors[s].options[option], background_, kSelectorPlaces[s].x,
                        kOptionRows[option], led, kSelectorPlaces[s].firstControlId + option);
        }
    }
    for (int i = 0; i < kToggleCount; ++i) {
        buildButton(toggles[i], background_, kTogglePlaces[i].x, kToggleTop,
                    loadPanelImage(kTogglePlaces[i].bitmap), kTogglePlaces[i].controlId);
    }
    owner_ = PointerOwner::none;
    analyzerRedraw_ = true;
    // Every picture may be new, so the whole panel is shown again.
    changes_ |= kWholePanel;
}

// Emptying the images turns live() false for every control, so presses and refreshes pass them by
// until buildControls runs again. A drag in progress ends here.
void EditorPanel::releaseControls() {
    for (PanelDial& dial : dials) {
        dial.body = PixelImage();
        dial.lit = PixelImage();
        dial.shown = PixelImage();
        dial.state.release();
    }
    for (PanelDisplay& display : displays) {
        display.scope.release();
        display.shown = PixelImage();
    }
    for (PanelSelector& selector : selectors) {
        for (PanelButton& option : selector.options) option.frames = PixelImage();
    }
    for (PanelButton& toggle : toggles) toggle.frames = PixelImage();
    arc_.tangents.clear();
    // clear alone keeps the vector's memory; this asks for it to be given back.
    arc_.tangents.shrink_to_fit();
    owner_ = PointerOwner::none;
}

void EditorPanel::showDisplay(int i) {
    PanelDisplay& display = displays[i];
    if (!display.live()) return;
    const PixelImage& image = display.scope.image();
    std::memcpy(display.shown.pixels.data(), image.pixels.data(),
                image.pixels.size() * sizeof(Pixel));
    // Fades only after the copy: the picture on show keeps its full strength, and the next refresh
    // draws over the weakened older trace.
    display.scope.fade();
    changes_ |= partBit(kFirstDisplayPart + i);
}

void EditorPanel::tick(ParameterPort& parameters, EditorLink& link, ScopeRingStore& rings) {
    // Returns before anything is taken from link, so this call does not use up analyzer pairs that
    // could not be shown.
    if (aboutShown) return;
    ScopeRings& cells = rings.storage();
    const bool fresh = link.takeAnalyzerPairs(analyzerPairs_);
    if (fresh) {
        for (int i = 0; i < kAnalyzerPairCount; ++i) {
            cells.cell[i][kAnalyzerDisplay] = {analyzerPairs_[i].pre, analyzerPairs_[i].post};
        }
        analyzerHasPairs_ = true;
    }
    // Unlike the scopes, the analyzer is drawn only when there is something new, or once after the
    // controls were built if earlier pairs exist.
    if (fresh || (analyzerRedraw_ && analyzerHasPairs_)) {
        drawAnalyzerCurves(displays[kAnalyzerDisplay].scope, cells);
        showDisplay(kAnalyzerDisplay);
    }
    analyzerRedraw_ = false;

    for (int k = 0; k < kScopeRingsFed; ++k) {
        {
            // Waits at most for one block's feed on the audio side.
            platform::LockGuard ring(rings.ringLock(k));
            drawScopeRing(displays[k].scope, rings.storage(), k);
        }
        // Done after the ring's lock is released, since copying and fading need only the panel's
        // own images.
        showDisplay(k);
    }

    for (int i : kDialPollOrder) {
        DialState& dial = dials[i].state;
        const int param = kDialPlaces[i].param;
        // The user's change has to be checked first: reading the parameter would overwrite a value
        // dragged since the last tick. Several moves between two ticks are sent as one value, the
        // latest.
        if (dial.takeUserChange()) {
            parameters.setParameterAutomated(param, parameterOfDial(dial.value));
        } else {
            dial.value = dialValueOf(parameters.getParameter(param));
        }
        // Compares with the painted value and not the previous one, so dragged and polled changes
        // are both caught, and the bit is set again on each tick until paintDial has run.
        if (dial.paintedValue != dial.value) changes_ |= partBit(i);
    }

    for (int s : kSelectorPollOrder) {
        const int option = selectorOptionOf(parameters.getParameter(kSelectorPlaces[s].param));
        // selected starts at -1, so the first valid option read is always lit.
        if (option != selectors[s].selected) selectOption(s, option);
    }

    for (int i : kTogglePollOrder) {
        PanelButton& toggle = toggles[i];
        const bool on = toggleOnOf(parameters.getParameter(kTogglePlaces[i].param));
        // Only state 2 counts as on: a pressed-on toggle is set again.
        if (on != (toggle.state.state == 2)) {
            setButtonState(toggle, kFirstTogglePart + i, withOnBit(toggle.state.state, on));
        }
    }
}

// The mask keeps the state within 0 to 3, because frameTop multiplies it into a row of the frames
// image: state 2 of a toggle 26 pixels high starts at row 52.
void EditorPanel::setButtonState(PanelButton& button, int part, int newState) {
    button.state.state = newState & 3;
    changes_ |= partBit(part);
}

// Lights one option and puts out the one lit before; it sends no parameter. Choosing the option
// that is already lit also works, because its state is read again after being switched off. An
// option out of range leaves the selection as it is.
void EditorPanel::selectOption(int s, int option) {
    if (option < 0 || option >= kOptionsPerSelector) return;
    PanelSelector& selector = selectors[s];
    // Selector 2 starts at part 4 + 2 x 3 = 10, so its option 1 is part 11.
    const int firstPart = kFirstOptionPart + s * kOptionsPerSelector;
    if (selector.selected >= 0) {
        PanelButton& old = selector.options[selector.selected];
        setButtonState(old, firstPart + selector.selected, withOnBit(old.state.state, false));
    }
    PanelButton& lit = selector.options[option];
    setButtonState(lit, firstPart + option, withOnBit(lit.state.state, true));
    selector.selected = option;
}

void EditorPanel::controlChanged(int controlId, int newState, ParameterPort& parameters) {
    // A negative selector or param means that the control has no such effect. A selector option
    // lights here at once, without waiting for the next tick to read the parameter back.
    const ControlAction action = actionForControl(controlId, newState);
    if (action.selector >= 0) selectOption(action.selector, action.option);
    if (action.param >= 0) parameters.setParameterAutomated(action.param, action.value);
}

void EditorPanel::panelClicked(int x, int y) {
    // While the about panel is open its position test is skipped, so a click at any point closes
    // it.
    if (aboutShown) {
        aboutShown = false;
        changes_ |= kWholePanel;
    } else if (kAboutHotRect.contains(x, y)) {
        aboutShown = true;
        changes_ |= kWholePanel;
    }
}

void EditorPanel::pressButton(PanelButton& button, int part, ParameterPort& parameters) {
    // The change is handled before the release, and may change the state
    // meanwhile (a selector does); the release works from there.
    if (button.state.press()) controlChanged(button.state.controlId, button.state.state, parameters);
    // Marked whether or not the press counted as a change.
    changes_ |= partBit(part);
}

void EditorPanel::pointerPressed(int x, int y, bool ctrl, ParameterPort& parameters) {
    // Starts without an owner, so after a Ctrl click or a click on the panel the later moves and
    // the release reach no control.
    owner_ = PointerOwner::none;
    if (!aboutShown) {
        for (int i = 0; i < kDialCount; ++i) {
            PanelDial& dial = dials[i];
            // Neighbouring dials share a column: with images 101 wide, the first covers x 33 to
            // 133 and the second starts at 133. The earlier dial in the table gets a press there.
            if (!dial.live() || !dial.rect.contains(x, y)) continue;
            // Rows are counted from the dial's top edge; pointerMoved must subtract the same edge,
            // or the value would jump on the first move.
            if (dial.state.press(y - dial.rect.top, ctrl)) {
                owner_ = PointerOwner::dial;
                ownerIndex_ = i;
            }
            return;
        }
        for (int s = 0; s < kSelectorCount; ++s) {
            for (int option = 0; option < kOptionsPerSelector; ++option) {
                PanelButton& button = selectors[s].options[option];
                if (!button.live() || !button.rect.contains(x, y)) continue;
                owner_ = PointerOwner::option;
                ownerIndex_ = s * kOptionsPerSelector + option;
                pressButton(button, kFirstOptionPart + ownerIndex_, parameters);
                return;
            }
        }
        for (int i = 0; i < kToggleCount; ++i) {
            PanelButton& toggle = toggles[i];
            if (!toggle.live() || !toggle.rect.contains(x, y)) continue;
            owner_ = PointerOwner::toggle;
            ownerIndex_ = i;
            pressButton(toggle, kFirstTogglePart + i, parameters);
            return;
        }
        // The displays only show: a click on one goes nowhere.
        for (const PanelDisplay& display : displays) {
            if (display.live() && display.rect.contains(x, y)) return;
        }
    }
    // Reached when no live control was hit, or directly when the about panel hides them all.
    panelClicked(x, y);
}

void EditorPanel::pointerMoved(int /*x*/, int y, bool shift) {
    // Only a dial follows the pointer; a pressed button waits for the release.
    if (owner_ != PointerOwner::dial) return;
    PanelDial& dial = dials[ownerIndex_];
    dial.state.move(y - dial.rect.top, shift);
}

PanelButton* EditorPanel::ownedButton() {
    if (owner_ == PointerOwner::option) {
        // Undoes the packing done in pointerPressed: index 7 is selector 2, option 1.
        return &selectors[ownerIndex_ / kOptionsPerSelector].options[ownerIndex_ % kOptionsPerSelector];
    }
    if (owner_ == PointerOwner::toggle) return &toggles[ownerIndex_];
    return nullptr;
}

// Ends the press wherever the pointer is by now, since the owner is used and no rectangle is
// tested.
void EditorPanel::pointerReleased() {
    if (owner_ == PointerOwner::dial) dials[ownerIndex_].state.release();
    if (PanelButton* button = ownedButton()) {
        button->state.release();
        const int part = owner_ == PointerOwner::option ? kFirstOptionPart + ownerIndex_
                                                        : kFirstTogglePart + ownerIndex_;
        changes_ |= partBit(part);
    }
    owner_ = PointerOwner::none;
}

void EditorPanel::pointerLost() {
    if (owner_ == PointerOwner::dial) {
        dials[ownerIndex_].state.release();
        owner_ = PointerOwner::none;
    }
}

const PixelImage& EditorPanel::paintDial(int i) {
    PanelDial& dial = dials[i];
    // The qualifier is needed because the member function of the same name hides the free one.
    if (dial.live()) editor::paintDial(arc_, dial.body, dial.lit, dial.state.value, dial.shown);
    // Tells tick that this value is on show; without it the dial would be marked again on every
    // refresh.
    dial.state.paintedValue = dial.state.value;
    return dial.shown;
}

// The ranges are tested in rising order, so each subtraction gives an index from 0 up. Part 11
// becomes option 7, which is selector 2, option 1. Numbers from kWholePanelPart up give the full
// panel.
Rect EditorPanel::partRect(int part) const {
    if (part < kFirstOptionPart) return dials[part].rect;
    if (part < kFirstTogglePart) {
        const int option = part - kFirstOptionPart;
        return selectors[option / kOptionsPerSelector].options[option % kOptionsPerSelector].rect;
    }
    if (part < kFirstDisplayPart) return toggles[part - kFirstTogglePart].rect;
    if (part < kWholePanelPart) return displays[part - kFirstDisplayPart].rect;
    return {0, 0, width(), height()};
}

void EditorPanel::compose(PixelImage& image, PanelChanges parts) {
    if (image.width != width() || image.height != height()) {
        image = PixelImage(width(), height());
        // A new image has no earlier content to build on, so everything must be drawn.
        parts |= kWholePanel;
    }
    if (aboutShown) {
        // The controls are hidden under the about panel.
        if ((parts & kWholePanel) != 0) copyBlock(image, 0, 0, about_, 0, 0, width(), height());
        // Bits of single controls are dropped here; closing the about panel marks the whole panel,
        // which draws them all again.
        return;
    }
    if ((parts & kWholePanel) != 0) {
        copyBlock(image, 0, 0, background_, 0, 0, width(), height());
        // The background has just covered every control, so all of them must be copied again.
        parts = ~PanelChanges{0};
    }
    auto copyButton = [&](const PanelButton& button) {
        if (!button.live()) return;
        copyBlock(image, button.rect.left, button.rect.top, button.frames, 0, button.frameTop(),
                  button.rect.width(), button.rect.height());
    };
    for (int i = 0; i < kDialCount; ++i) {
        if ((parts & partBit(i)) == 0 || !dials[i].live()) continue;
        // Painting happens here, at the time of showing, so the picture has the dial's latest
        // value even if it moved after the bit was set.
        const PixelImage& shown = paintDial(i);
        copyBlock(image, dials[i].rect.left, dials[i].rect.top, shown, 0, 0, shown.width,
                  shown.height);
    }
    for (int s = 0; s < kSelectorCount; ++s) {
        for (int option = 0; option < kOptionsPerSelector; ++option) {
            if ((parts & partBit(kFirstOptionPart + s * kOptionsPerSelector + option)) != 0)
                copyButton(selectors[s].options[option]);
        }
    }
    for (int i = 0; i < kToggleCount; ++i) {
        if ((parts & partBit(kFirstTogglePart + i)) != 0) copyButton(toggles[i]);
    }
    for (int i = 0; i < kDisplayCount; ++i) {
        const PanelDisplay& display = displays[i];
        if ((parts & partBit(kFirstDisplayPart + i)) == 0 || !display.live()) continue;
        // Uses shown because the scope's own image has already been faded for the next refresh.
        copyBlock(image, display.rect.left, display.rect.top, display.shown, 0, 0,
                  display.shown.width, display.shown.height);
    }
}

}  // namespace ambrix::editor
