// The updater's waiting window: a small borderless window with a busy
// indicator and a line asking the user to wait. It does not react to the
// user; the worker it starts closes it when the update is done.
#pragma once

#include "UpdateThread.h"

#include <QWidget>

namespace vg {
class AniIndicator;
class HudWindow;
class Scene;
class Text;
} // namespace vg

class TFormMain : public QWidget {
    Q_OBJECT
public:
    // Builds the window, centred on the desktop, and starts one
    // `UpdateThread`, which frees itself. Only tests pass a timing.
    explicit TFormMain(UpdateTiming timing = {});

    vg::Scene* vgScene1;
    QWidget* Root1;
    vg::HudWindow* HudWindow1;
    vg::AniIndicator* AniIndicator1;
    vg::Text* Text1;

private:
    void BuildScene();
};

// The waiting window, the application's main window.
extern TFormMain* FormMain;
