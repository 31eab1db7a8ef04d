/*
 * Implements the picture-area fixture and its input helpers. Mouse events and drops are built on
 * the stack and delivered with QApplication::sendEvent, so each is handled before the helper
 * returns. WhenReady polls from a timer and EventWatch uses an event filter, so both act from
 * inside the event loop. DoubleClickTime changes the application-wide interval and restores it
 * when destroyed. AnswerDialog queues the dialog's answer so it arrives once the dialog runs.
 */
#include "ViewerFixture.h"

#include "platform/vg/HorzImageListBox.h"
#include "platform/vg/ImageListItem.h"
#include "platform/vg/ImageViewer.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace guitest {

std::unique_ptr<TFormMain> ViewerTest::ShownForm()
{
    auto f = MakeForm();
    f->show();
    // A timeout is a non-fatal failure here, and the window is still returned.
    EXPECT_TRUE(RunLoopUntil([&] { return f->StartedUp(); }));
    return f;
}

void ViewerTest::Fill(TFormMain& f, int count, int selected)
{
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan};
    // p0.png to p4.png take red, green, blue, yellow and cyan in turn, and p5.png is red again.
    for (int i = 0; i < count; ++i) Picture("p" + std::to_string(i) + ".png", colours[i % 5]);
    vg::HorzImageListBox& box = *f.HorzImageListBox1;
    // The folder is loaded and the selection set between BeginUpdate and EndUpdate.
    box.BeginUpdate();
    box.AddFolder(QString::fromStdString(pictures.path()));
    // selected must be a valid index into the loaded items; -1 clears whatever selection the strip
    // holds after loading.
    if (selected >= 0)
        box.Item(selected)->SetIsSelected(true);
    else if (box.Selected())
        box.Selected()->SetIsSelected(false);
    box.EndUpdate();
}

std::string ViewerTest::Picture(const std::string& name, QColor colour, QSize size)
{
    WritePicture(pictures / name, colour, size);
    return pictures / name;
}

QColor ViewerTest::ShownColour(const TFormMain& f)
{
    const QImage& bitmap = f.ImageViewer1->Bitmap();
    return bitmap.isNull() ? QColor() : bitmap.pixelColor(2, 2);
}

void SendMouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, QPoint at)
{
    // On release no button is held any more; on press and double click the held button is the one
    // pressed.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    // The global position is mapped from the widget, so handlers that read either position agree.
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

void Click(QWidget* w, Qt::MouseButton button, QPoint at)
{
    SendMouse(w, QEvent::MouseButtonPress, button, at);
    SendMouse(w, QEvent::MouseButtonRelease, button, at);
}

void SecondClickOfADouble(QWidget* w)
{
    // Uses SendMouse's default point (50, 50), sending the press, the double click and the release
    // that make the second click of a pair.
    SendMouse(w, QEvent::MouseButtonPress, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonDblClick, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, Qt::LeftButton);
}

// old_ is read before the interval changes, so the destructor restores the value the test found.
DoubleClickTime::DoubleClickTime(int ms) : old_(QApplication::doubleClickInterval())
{
    QApplication::setDoubleClickInterval(ms);
}

DoubleClickTime::~DoubleClickTime()
{
    QApplication::setDoubleClickInterval(old_);
}

WhenReady::WhenReady(std::function<bool()> ready, std::function<void()> action)
{
    // A 2 ms interval checks ready often enough to catch a moment in the middle of a slide.
    poll_.setInterval(2);
    QObject::connect(&poll_, &QTimer::timeout, [this, ready = std::move(ready), action = std::move(action)] {
        if (!ready()) return;
        // The timer stops before the action runs, so an action that spins the event loop cannot be
        // entered a second time.
        poll_.stop();
        done_ = true;
        action();
    });
    poll_.start();
}

EventWatch::EventWatch(QObject* watched, QEvent::Type type, std::function<void()> action)
    : type_(type), action_(std::move(action))
{
    watched->installEventFilter(this);
}

bool EventWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == type_) action_();
    // The action runs before the event reaches the watched object, and the event is passed on: the
    // base filter does not stop it.
    return QObject::eventFilter(watched, event);
}

void Drop(TFormMain& f, const std::vector<std::string>& files)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& file : files) urls << QUrl::fromLocalFile(QString::fromStdString(file));
    data.setUrls(urls);
    const QPointF at(f.width() / 2.0, f.height() / 2.0);
    // The drag and the drop land at the window's centre; a drop is sent only after the enter was
    // accepted, and a fatal failure returns from Drop otherwise.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f, &drop);
}

void AnswerDialog(QFileDialog* dialog, const std::string& file)
{
    if (!file.empty()) dialog->selectFile(QString::fromStdString(file));
    // Queued, so accept or reject runs only once the dialog's own event loop is going, after the
    // code under test has opened it.
    QMetaObject::invokeMethod(dialog, file.empty() ? "reject" : "accept", Qt::QueuedConnection);
}

} // namespace guitest
