// Qt Widgets implementations of the platform services (platform.h) for the application:
// message boxes, file prompts, sounds, and the target that carries the board's scan
// notifications from the I/O thread to a window.
//
// The application installs them once its QApplication exists:
//
//     vc::QtPlatform services;               // lives as long as the application
//     vc::InstallPlatform(services.Services());
//
// Message boxes, file prompts and sounds are for the GUI thread only; without a
// QApplication they fall back to the headless behaviour (stderr, cancel, silence).
// Tests do not use these; they install the scripted fakes of tests/support/fake_platform.h.
#pragma once

#include "platform/platform.h"

#include <QEvent>
#include <QStringList>
#include <memory>
#include <string>
#include <string_view>

class QObject;
class QWidget;

namespace vc {

// Every message box of the program carries this title.
inline constexpr const char* kMessageBoxTitle = "VellacornCollector";

// Modal QMessageBox with OK, or Yes and No. Its parent is the application's active window
// (nullptr for none), so the box is centred over the program.
class QtMessageBox final : public IMessageBox {
public:
    int Show(std::string_view text, MsgButtons buttons) override;
};

// QFileDialog, modal, for both open and save.
//   - open with mustExist: only an existing file can be confirmed;
//   - save: the dialog itself does not ask before replacing a file (AskSaveFile does,
//     so the question is the same on every platform and under test), and a path whose
//     folder does not exist is refused with a message and the dialog shown again;
//   - defaultExt is appended to a typed name without a suffix ("rsv", ".JPG" and "MPJ" all
//     work: a leading dot is ignored).
class QtFileDialogs final : public IFileDialogs {
public:
    std::optional<std::string> Ask(const FileDialogRequest& request) override;
};

// Where the program's wave resource of that name is packed (ui/resources.h packs them).
QString SoundResourcePath(std::string_view name);

// Plays the program's own wave resources (SoundResourcePath) without waiting, with
// QSoundEffect where Qt Multimedia is available. Without it, without an audio device or
// for an unknown name nothing is heard and nothing is reported. Use from the GUI thread.
class QtSound final : public ISound {
public:
    QtSound();
    ~QtSound() override;
    QtSound(const QtSound&) = delete;
    QtSound& operator=(const QtSound&) = delete;

    void PlayWave(std::string_view name) override;
    void Alert() override; // QApplication::beep()

private:
    struct Effects;
    std::unique_ptr<Effects> effects_;
};

// The event a QtNotifyTarget posts: type QEvent::User + 2, carrying the two message words.
class NotifyEvent final : public QEvent {
public:
    static constexpr QEvent::Type kType = QEvent::Type(QEvent::User + 2);

    NotifyEvent(uint32_t wParam, uint32_t lParam) : QEvent(kType), wParam(wParam), lParam(lParam) {}
    const uint32_t wParam;
    const uint32_t lParam;
};

// Delivers scan notifications to a QObject on that object's thread: PostNotification
// posts a NotifyEvent with QCoreApplication::postEvent and returns at once, from any
// thread. The receiver handles it in its event() override:
//
//     bool SiteView::event(QEvent* e) {
//         if (e->type() == vc::NotifyEvent::kType) {
//             auto* n = static_cast<vc::NotifyEvent*>(e);
//             OnScanNotify(n->wParam, n->lParam);
//             return true;
//         }
//         return QWidget::event(e);
//     }
//
// The receiver must outlive every call: register the target with the board only while the
// receiver exists, and unregister it (the board's SetViewWindow(nullptr)) before the
// receiver is destroyed. Events still queued when the receiver dies are discarded by Qt.
class QtNotifyTarget final : public INotifyTarget {
public:
    explicit QtNotifyTarget(QObject* receiver) : receiver_(receiver) {}
    void PostNotification(uint32_t wParam, uint32_t lParam) override;
    QObject* Receiver() const { return receiver_; }

private:
    QObject* const receiver_;
};

// Owns the Qt services; Services() gives them for InstallPlatform, with the settings store
// and clock left null so that InstallPlatform keeps the current ones.
class QtPlatform {
public:
    Platform Services() { return Platform{&messages, &files, &sound, nullptr, nullptr}; }

    QtMessageBox messages;
    QtFileDialogs files;
    QtSound sound;
};

// "Data Files (*.rsv)|*.rsv|All Files (*.*)|*.*||" -> {"Data Files (*.rsv)",
// "All Files (*)"}: the description of each pair, with its patterns written as Qt
// expects them ("*.*" means every file). An empty filter gives {"All Files (*)"}.
QStringList NameFiltersFromFilter(std::string_view filter);

// The extension without a leading dot: ".JPG" -> "JPG".
QString DefaultSuffix(std::string_view defaultExt);

} // namespace vc
