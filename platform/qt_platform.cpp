/*
 * Implements the platform services on Qt Widgets. Each service first checks through HaveWidgets
 * that a QApplication exists, and without one it behaves like the headless defaults. The message
 * box maps Qt's buttons onto the MsgResult numbers. The file dialog turns the pipe-separated
 * filter into Qt name filters and shows itself again until it gets an acceptable path or a cancel.
 * QtSound makes one QSoundEffect per wave name on first use and keeps it, checking for an audio
 * device only once. QtNotifyTarget posts NotifyEvents to its receiver from any thread.
 */
#include "platform/qt_platform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QWidget>
#include <cstdio>
#include <map>
#include <string>

#ifdef VC_HAVE_QT_MULTIMEDIA
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>
#endif

namespace vc {
namespace {

QString ToQString(std::string_view s) {
    // The length is passed explicitly because a string_view need not be null-terminated.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace

QString SoundResourcePath(std::string_view name) {
    // "CAMERA" gives ":/sounds/CAMERA.wav".
    return QStringLiteral(":/sounds/%1.wav").arg(ToQString(name));
}

namespace {

// Widgets need a QApplication; a tool that installed these services without one gets the
// headless behaviour instead of a crash.
bool HaveWidgets() {
    // A console tool's QCoreApplication fails the cast, and so does the absence of any application
    // object.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

// ---------------------------------------------------------------- message boxes

int QtMessageBox::Show(std::string_view text, MsgButtons buttons) {
    const bool yesNo = buttons == MsgButtons::YesNo;
    if (!HaveWidgets()) {
        std::fprintf(stderr, "%.*s\n", int(text.size()), text.data());
        return yesNo ? kIdYes : kIdOk;
    }
    QMessageBox box(yesNo ? QMessageBox::Question : QMessageBox::Information,
                    QString::fromLatin1(kMessageBoxTitle), ToQString(text),
                    yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok,
                    QApplication::activeWindow());
    // Enter picks Yes (or OK); Escape or closing the window picks No in a Yes/No box.
    box.setDefaultButton(yesNo ? QMessageBox::Yes : QMessageBox::Ok);
    if (yesNo)
        box.setEscapeButton(QMessageBox::No);
    const int chosen = box.exec();
    // An OK box reports kIdOk however it was closed.
    if (!yesNo)
        return kIdOk;
    return chosen == QMessageBox::Yes ? kIdYes : kIdNo;
}

// ---------------------------------------------------------------- file dialogs

QStringList NameFiltersFromFilter(std::string_view filter) {
    // Pairs of description and pattern list, each ended by '|'; "||" ends the filter.
    const QStringList parts = ToQString(filter).split(QLatin1Char('|'));
    QStringList result;
    // "Data Files (*.rsv)|*.rsv|All Files (*.*)|*.*||" splits into six parts; i=0 and i=2 make two
    // filters, and at i=4 the empty description stops the loop.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        if (description.isEmpty())
            break;
        // Several patterns in one pair are separated by semicolons, as in "*.jpg;*.jpeg".
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns) {
            p = p.trimmed();
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
        }
        // A pattern made only of blanks is empty after trimming, so it is dropped here.
        patterns.removeAll(QString());
        if (patterns.isEmpty())
            patterns << QStringLiteral("*");
        // The description usually quotes its patterns already ("Data Files (*.rsv)");
        // Qt reads the patterns from the parentheses, so put the real ones there.
        description.remove(QRegularExpression(QStringLiteral("\\s*\\([^()]*\\)\\s*$")));
        // "All Files (*.*)" first loses its parenthesised tail, then comes back as "All Files
        // (*)".
        result << QStringLiteral("%1 (%2)").arg(description, patterns.join(QLatin1Char(' ')));
    }
    if (result.isEmpty())
        result << QStringLiteral("All Files (*)");
    return result;
}

QString DefaultSuffix(std::string_view defaultExt) {
    QString ext = ToQString(defaultExt).trimmed();
    // Every leading dot is stripped: "..rsv" becomes "rsv".
    while (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    return ext;
}

std::optional<std::string> QtFileDialogs::Ask(const FileDialogRequest& request) {
    if (!HaveWidgets())
        return std::nullopt;
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(QString::fromLatin1(request.save ? "Save As" : "Open"));
    dialog.setNameFilters(NameFiltersFromFilter(request.filter));
    dialog.setDefaultSuffix(DefaultSuffix(request.defaultExt));
    if (request.save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // AskSaveFile asks before a file is replaced; asking here too would ask twice.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // An open dialog without mustExist accepts any typed name, even one that does not exist.
        dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    }
    if (!request.initialName.empty())
        dialog.selectFile(ToQString(request.initialName));

    for (;;) {
        // The dialog object is reused across loops, so after a refusal the user sees the same
        // folder and filter again.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        // cleanPath folds "a/./b//c" to "a/b/c" before the checks and the return.
        const QString path = QDir::cleanPath(dialog.selectedFiles().constFirst());
        const QFileInfo info(path);
        // isFile also refuses a folder or other non-regular path even if the dialog let it
        // through.
        if (request.mustExist && !request.save && !info.isFile()) {
            // A QtMessageBox is used directly here, whatever message box is installed.
            QtMessageBox().Show(
                QStringLiteral("The file '%1' does not exist.").arg(path).toStdString(),
                MsgButtons::Ok);
            continue;
        }
        if (request.mustExist && request.save && !info.absoluteDir().exists()) {
            QtMessageBox().Show(QStringLiteral("The folder '%1' does not exist.")
                                    .arg(info.absolutePath())
                                    .toStdString(),
                                MsgButtons::Ok);
            continue;
        }
        // Converted to UTF-8.
        return path.toStdString();
    }
}

// ---------------------------------------------------------------- sounds

#ifdef VC_HAVE_QT_MULTIMEDIA
struct QtSound::Effects {
    // One effect per wave, made on first use and kept: QSoundEffect plays asynchronously
    // and must live until it has finished.
    std::map<std::string, std::unique_ptr<QSoundEffect>, std::less<>> byName;
    bool checkedDevice = false;
    // Set only once, so an audio device that appears later is not used while this QtSound lives.
    bool haveDevice = false;
};
#else
// An empty struct keeps effects_ and the constructor the same in both builds.
struct QtSound::Effects {};
#endif

// The constructor and destructor are defined here because unique_ptr needs Effects complete where
// it is created and destroyed.
QtSound::QtSound() : effects_(std::make_unique<Effects>()) {}
QtSound::~QtSound() = default;

void QtSound::PlayWave(std::string_view name) {
#ifdef VC_HAVE_QT_MULTIMEDIA
    if (QCoreApplication::instance() == nullptr || name.empty())
        return;
    if (!effects_->checkedDevice) {
        effects_->checkedDevice = true;
        effects_->haveDevice = !QMediaDevices::defaultAudioOutput().isNull();
    }
    if (!effects_->haveDevice)
        return;
    // The transparent comparator lets a string_view be looked up without building a std::string.
    auto it = effects_->byName.find(name);
    if (it == effects_->byName.end()) {
        const QString path = SoundResourcePath(name);
        if (!QFileInfo::exists(path))
            return; // not one of ours: silent, as a missing sound must never stop the work
        auto effect = std::make_unique<QSoundEffect>();
        // ":/sounds/X.wav" becomes the URL "qrc:/sounds/X.wav", the form QSoundEffect takes for a
        // resource.
        effect->setSource(QUrl(QStringLiteral("qrc") + path));
        it = effects_->byName.emplace(std::string(name), std::move(effect)).first;
    }
    it->second->play();
#else
    (void)name;
#endif
}

void QtSound::Alert() {
    if (HaveWidgets())
        QApplication::beep();
}

// ---------------------------------------------------------------- notifications

void QtNotifyTarget::PostNotification(uint32_t wParam, uint32_t lParam) {
    // Without a receiver the notification is dropped. Otherwise the posted event belongs to Qt's
    // queue once it is posted.
    if (receiver_ != nullptr)
        QCoreApplication::postEvent(receiver_, new NotifyEvent(wParam, lParam));
}

} // namespace vc
