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

    // Names as the form gives them.
    vg::Scene* vgScene1;        // the scene holding the box's components
    QWidget* Root1;             // the scene's root, filling it
    vg::HudWindow* HudWindow1;  // the box's frame, captioned "关于Qorim"
    vg::Text* Text3;            // the version line "版本号：1.0.0.5"
    vg::Text* Text1;            // the label "信息反馈：" of the feedback field
    vg::TextBox* TextBox1;      // the feedback field, read only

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
