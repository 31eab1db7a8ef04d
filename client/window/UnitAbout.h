// The about box: a small borderless modal window with the product's title,
// its version and a feedback field. It keeps the pack's default look whatever
// skin the main window shows. Escape closes it.
#pragma once

#include <QDialog>

namespace vg {
class HudWindow;
class Scene;
class Text;
class TextBox;
} // namespace vg

class TFormAbout : public QDialog {
    Q_OBJECT
public:
    // The box stands over `mainWindow` and is centred on it.
    explicit TFormAbout(QWidget* mainWindow = nullptr);

    // Shows the box centred on the main window and returns when it has been
    // closed.
    void ShowModal();

    vg::Scene* vgScene1;
    QWidget* Root1;
    vg::HudWindow* HudWindow1;
    vg::Text* Text3;
    vg::Text* Text1;
    vg::TextBox* TextBox1;

    void FormKeyDown(int key);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildScene(); // forms/UnitAboutScene.cpp
    void CenterOnMainWindow();

    QWidget* mainWindow_;
};

// The about box, created once by the entry routine.
extern TFormAbout* FormAbout;
