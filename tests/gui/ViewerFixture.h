// A shown main window for the picture-area tests, a folder of real picture
// files, and the input the tests give it: mouse events sent to a control,
// double-click timing, drops and answers to file dialogs.
#pragma once

#include "FormFixture.h"
#include "PictureFiles.h"

#include <QColor>
#include <QEvent>
#include <QPoint>
#include <QSize>

#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QFileDialog;
class QWidget;

namespace guitest {

class ViewerTest : public FormTest {
protected:
    // A shown window whose first idle has run.
    std::unique_ptr<TFormMain> ShownForm();
    // Fills the strip with `count` local pictures of distinct colours,
    // thumbnail `selected` selected (-1: none), without a Change.
    void Fill(TFormMain& f, int count, int selected);
    // Writes a picture into `pictures`; returns its path.
    std::string Picture(const std::string& name, QColor colour = Qt::red, QSize size = QSize(64, 48));
    // The colour near the top left of what the viewer holds.
    static QColor ShownColour(const TFormMain& f);

    testsupport::TempDir pictures;
};

void SendMouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, QPoint at = QPoint(50, 50));
// Press and release.
void Click(QWidget* w, Qt::MouseButton button = Qt::LeftButton, QPoint at = QPoint(50, 50));
// The second half of a double click: press, double click, release.
void SecondClickOfADouble(QWidget* w);

// The application's double-click interval for as long as it lives.
class DoubleClickTime {
public:
    explicit DoubleClickTime(int ms);
    ~DoubleClickTime();

private:
    int old_;
};

// Runs `action` once, from the event loop, as soon as `ready` holds (looked
// at every few milliseconds while the object lives): the tests' way to act
// in the middle of a slide.
class WhenReady {
public:
    WhenReady(std::function<bool()> ready, std::function<void()> action);
    bool Done() const { return done_; }

private:
    QTimer poll_;
    bool done_ = false;
};

// Runs `action` each time `watched` is about to receive an event of `type`,
// for as long as this object lives: the tests' way to act at a moment no
// timer can pick.
class EventWatch : public QObject {
public:
    EventWatch(QObject* watched, QEvent::Type type, std::function<void()> action);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QEvent::Type type_;
    std::function<void()> action_;
};

// Drags the files onto the window and drops them there.
void Drop(TFormMain& f, const std::vector<std::string>& files);

// Accepts the dialog with the file chosen, or cancels it when `file` is "".
// The choice is made before the dialog runs; the answer comes from inside it.
void AnswerDialog(QFileDialog* dialog, const std::string& file);

} // namespace guitest
