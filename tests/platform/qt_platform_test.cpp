/*
 * Tests the Qt-backed platform services and the fake that stands in for them. Classic
 * pipe-separated filters are turned into Qt name filters, message boxes and file dialogs are
 * driven by a timer that acts on whichever modal dialog appears, sound calls must simply return,
 * and notifications posted from another thread arrive as queued events. WhenModal must be armed
 * before the blocking Show or Ask call, because its timer only fires inside that call's own event
 * loop. Each Qt test first makes sure an application object exists.
 */
#include "platform/qt_platform.h"
#include "support/fake_platform.h"
#include "support/qt_app.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace vc {
namespace {

// Runs `act` on the modal dialog of type T as soon as it is shown.
template <class T> void WhenModal(std::function<void(T&)> act) {
    // The timer lives on the heap and removes itself with deleteLater once it finds the dialog; it
    // polls every 10 ms until then.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        // Until the dialog is up, activeModalWidget is null or another widget, so qobject_cast
        // gives null and polling goes on.
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopping before act keeps act from running a second time on a later tick.
            poll->stop();
            poll->deleteLater();
            act(*dialog);
        }
    });
    poll->start(10);
}

TEST(NameFilters, FromTheClassicFilterForm) {
    struct Case {
        const char* filter;
        QStringList expected;
    };
    // A pattern of "*.*" becomes "*", a label without parentheses gets its ';'-separated patterns
    // appended, and an empty or bare "||" filter falls back to All Files.
    const Case cases[] = {
        {"Data Files (*.rsv)|*.rsv|All Files (*.*)|*.*||", {"Data Files (*.rsv)", "All Files (*)"}},
        {"Snapshot JPEG (*.jpg)|*.jpg|All Files (*.*)|*.*||",
         {"Snapshot JPEG (*.jpg)", "All Files (*)"}},
        {"Pictures|*.jpg;*.jpeg||", {"Pictures (*.jpg *.jpeg)"}},
        {"Odd (*.x)|", {"Odd (*)"}},
        {"", {"All Files (*)"}},
        {"||", {"All Files (*)"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameFiltersFromFilter(c.filter), c.expected) << c.filter;
    // One leading dot is dropped and the case is kept.
    EXPECT_EQ(DefaultSuffix(".JPG"), "JPG");
    EXPECT_EQ(DefaultSuffix("rsv"), "rsv");
    EXPECT_EQ(DefaultSuffix(""), "");
}

TEST(QtMessageBox, TitleTextAndAnswers) {
    test::EnsureQtApp();
    struct Case {
        MsgButtons buttons;
        QMessageBox::StandardButton click;
        int expected;
    };
    // Each case pairs the buttons asked for with the button the timer clicks and the id Show must
    // return.
    for (const Case c : {Case{MsgButtons::Ok, QMessageBox::Ok, kIdOk},
                         Case{MsgButtons::YesNo, QMessageBox::Yes, kIdYes},
                         Case{MsgButtons::YesNo, QMessageBox::No, kIdNo}}) {
        QString title, text;
        WhenModal<QMessageBox>([&](QMessageBox& box) {
            title = box.windowTitle();
            text = box.text();
            box.button(c.click)->click();
        });
        EXPECT_EQ(QtMessageBox().Show("Delete?", c.buttons), c.expected);
        EXPECT_EQ(title, "VellacornCollector");
        EXPECT_EQ(text, "Delete?");
    }
}

TEST(QtFileDialogs, OpenExistingFile) {
    test::EnsureQtApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString existing = dir.filePath("Survey.rsv");
    // Created empty so there is a real file for the existing-file dialog to select.
    QFile(existing).open(QIODevice::WriteOnly);

    QStringList filters;
    QFileDialog::FileMode mode{};
    WhenModal<QFileDialog>([&](QFileDialog& d) {
        filters = d.nameFilters();
        mode = d.fileMode();
        d.selectFile(existing);
        static_cast<QDialog&>(d).accept();
    });
    const auto path = QtFileDialogs().Ask(
        {false, "rsv", "Data", "Data Files (*.rsv)|*.rsv|All Files (*.*)|*.*||", true});
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(QString::fromStdString(*path), existing);
    EXPECT_EQ(filters, QStringList({"Data Files (*.rsv)", "All Files (*)"}));
    EXPECT_EQ(mode, QFileDialog::ExistingFile);
}

TEST(QtFileDialogs, SaveAddsTheSuffixAndCancelGivesNothing) {
    test::EnsureQtApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const FileDialogRequest request{true, ".JPG", "dc000001.jpg",
                                    "Snapshot JPEG (*.jpg)|*.jpg|All Files (*.*)|*.*||", true};
    // Starts true so the expectation fails if the callback never runs.
    bool overwriteAsked = true;
    WhenModal<QFileDialog>([&](QFileDialog& d) {
        overwriteAsked = !d.testOption(QFileDialog::DontConfirmOverwrite);
        d.setDirectory(dir.path());
        // The name is typed without a suffix, so the expected "shot.JPG" shows that Ask appended
        // the suffix without its dot and with its case kept.
        d.findChild<QLineEdit*>("fileNameEdit")->setText("shot"); // typed without a suffix
        static_cast<QDialog&>(d).accept();
    });
    const auto path = QtFileDialogs().Ask(request);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(QString::fromStdString(*path), dir.filePath("shot.JPG"));
    EXPECT_FALSE(overwriteAsked);

    WhenModal<QFileDialog>([](QFileDialog& d) { d.reject(); });
    EXPECT_FALSE(QtFileDialogs().Ask(request).has_value());
}

// There are no expectations: the test passes if no call, including an unknown or empty sound name,
// fails or hangs.
TEST(QtSound, NeverFailsOrBlocks) {
    test::EnsureQtApp();
    QtSound sound;
    sound.PlayWave("CAMERA");
    sound.PlayWave("REDALERT");
    sound.PlayWave("CAMERA"); // again, while the first may still play
    sound.PlayWave("NO SUCH SOUND");
    sound.PlayWave("");
    sound.Alert();
    QCoreApplication::processEvents();
}

// Records the wParam and lParam of each NotifyEvent in arrival order and hands every other event
// to QObject.
class Receiver : public QObject {
public:
    std::vector<std::pair<uint32_t, uint32_t>> got;

protected:
    bool event(QEvent* e) override {
        if (e->type() != NotifyEvent::kType)
            return QObject::event(e);
        auto* n = static_cast<NotifyEvent*>(e);
        got.emplace_back(n->wParam, n->lParam);
        return true;
    }
};

TEST(QtNotifyTarget, PostsFromAnotherThreadInOrder) {
    test::EnsureQtApp();
    Receiver receiver;
    QtNotifyTarget target(&receiver);

    std::thread io([&] {
        for (uint32_t i = 0; i < 20; ++i)
            target.PostNotification(i % 2, i);
    });
    io.join();
    // All 20 posts are done once the thread is joined, yet none has arrived, because delivery
    // waits for the receiver's thread to process events.
    EXPECT_TRUE(receiver.got.empty()) << "delivered on the receiver's thread, not at once";

    // The 10-second cap makes a lost event fail the test instead of hanging it.
    QDeadlineTimer deadline(10000);
    while (receiver.got.size() < 20 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(receiver.got.size(), 20u);
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(receiver.got[i], std::make_pair(i % 2, i));
}

// Scripted answers are used in order; once they run out, Show gives kIdYes and Ask gives nullopt.
// Every request is logged, answered or not, which is why three are expected.
TEST(FakePlatform, ScriptsAndLogs) {
    test::FakePlatform fake;
    fake.messages.answers = {kIdNo};
    fake.files.answers = {std::string("/tmp/a.rsv"), std::nullopt};
    EXPECT_EQ(Messages().Show("Delete?", MsgButtons::YesNo), kIdNo);
    EXPECT_EQ(Messages().Show("Again?", MsgButtons::YesNo), kIdYes) << "script ran out";
    EXPECT_EQ(fake.messages.shown, (std::vector<std::string>{"Delete?", "Again?"}));
    EXPECT_EQ(FileDialogs().Ask({true, "rsv", "Data", "", true}), "/tmp/a.rsv");
    EXPECT_EQ(FileDialogs().Ask({}), std::nullopt);
    EXPECT_EQ(FileDialogs().Ask({}), std::nullopt) << "script ran out";
    ASSERT_EQ(fake.files.requests.size(), 3u);
    EXPECT_TRUE(fake.files.requests[0].save);
    Sound().PlayWave("CAMERA");
    Sound().Alert();
    EXPECT_EQ(fake.sound.waves, std::vector<std::string>{"CAMERA"});
    EXPECT_EQ(fake.sound.alerts, 1);
    Settings().WriteInt("VellacornCollector", "ScanList0", 1);
    EXPECT_EQ(fake.settings.Get("VellacornCollector", "ScanList0"), 1);
    // A key never written gives back the default, here 7.
    EXPECT_EQ(Settings().GetInt("VellacornCollector", "ScanList1", 7), 7);
    EXPECT_EQ(Clock().Now(), fake.clock.now);
}

} // namespace
} // namespace vc
