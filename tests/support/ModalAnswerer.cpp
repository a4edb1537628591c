#include "support/ModalAnswerer.h"

#include "foundation/widgets/QueuedMsgBox.h"
#include "support/Patience.h"
#include "support/StrayDialogGuard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QtTest>

#include <QThread>

#include <algorithm>
#include <cstring>

#include <dlfcn.h>
#include <execinfo.h>

namespace {

constexpr int kPollMs = 10;

QStringList textsOf(int button)
{
    switch (button) {
    case QMessageBox::Ok:
        return {QStringLiteral("确定"), QStringLiteral("OK"), QStringLiteral("Ok"), QStringLiteral("&OK")};
    case QMessageBox::Cancel:
        return {QStringLiteral("取消"), QStringLiteral("Cancel"), QStringLiteral("&Cancel")};
    case QMessageBox::Yes:
        return {QStringLiteral("YES"), QStringLiteral("Yes"), QStringLiteral("是"), QStringLiteral("&Yes")};
    case QMessageBox::No:
        return {QStringLiteral("NO"), QStringLiteral("No"), QStringLiteral("否"), QStringLiteral("&No")};
    default:
        return {};
    }
}

int g_heldByExecMs = 5000;

// A box that only tells: nothing but a click or the console's end takes it
// down.
bool isMessageBox(QWidget* box)
{
    return qobject_cast<QMessageBox*>(box) || box->inherits("MsgDialog") || box->inherits("msg_box_widget");
}

// Whether a QDialog::exec() runs further up the GUI thread's stack.
bool dialogExecOnStack()
{
    void* frames[256];
    const int count = backtrace(frames, 256);
    for (int i = 0; i < count; ++i) {
        Dl_info info;
        if (dladdr(frames[i], &info) != 0 && info.dli_sname && std::strcmp(info.dli_sname, "_ZN7QDialog4execEv") == 0)
            return true;
    }
    return false;
}

// The message boxes left open, each with the event loops of the GUI thread as
// it was shown. One that stays open while more loops run than then, with
// QDialog::exec() on the stack, is run with exec(): the test beneath it
// cannot go on until somebody clicks, and nobody is left to. Watched apart
// from the answerer that left it, which may go while the box stays.
class LeftBoxes : public QObject
{
public:
    static void watch(QWidget* box, int loopLevel, const QString& title, const QString& text)
    {
        static LeftBoxes* boxes = new LeftBoxes(qApp);
        boxes->m_boxes.append({box, loopLevel, title, text, {}});
        boxes->m_timer.start();
    }

private:
    struct Left {
        QPointer<QWidget> box;
        int loopLevel;
        QString title;
        QString text;
        // Since the box's exec() was first seen running.
        QElapsedTimer held;
    };

    explicit LeftBoxes(QObject* parent)
        : QObject(parent)
    {
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, &LeftBoxes::poll);
    }

    void poll()
    {
        const int level = QThread::currentThread()->loopLevel();
        int holding = -1;
        for (int i = 0; i < m_boxes.size();) {
            Left& left = m_boxes[i];
            if (!left.box || !left.box->isVisible()) {
                m_boxes.removeAt(i);
                continue;
            }
            if (level <= left.loopLevel)
                left.held.invalidate();
            else if (!left.held.isValid())
                left.held.start();
            // The innermost loop is that of the box shown last.
            if (left.held.isValid() && left.held.hasExpired(ModalAnswerer::heldByExecMs())
                && (holding < 0 || left.loopLevel >= m_boxes.at(holding).loopLevel))
                holding = i;
            ++i;
        }
        if (holding >= 0 && !dialogExecOnStack()) {
            // Another local loop holds the test a while (a post, a helper
            // tool): looked at again as long from now.
            m_boxes[holding].held.start();
        } else if (holding >= 0) {
            const Left left = m_boxes.takeAt(holding);
            StrayDialogGuard::fail(QStringLiteral("A box left open was run with exec() and held the test for %1 ms, "
                                                  "with nobody left to click it: \"%2\" | %3")
                                       .arg(ModalAnswerer::heldByExecMs())
                                       .arg(left.title, QString(left.text).replace(QLatin1Char('\n'), QStringLiteral(" | "))));
            if (auto* dialog = qobject_cast<QDialog*>(left.box.data()))
                dialog->reject();
            else
                left.box->close();
        }
        if (m_boxes.isEmpty())
            m_timer.stop();
    }

    QList<Left> m_boxes;
    QTimer m_timer;
};

QAbstractButton* visibleButtonWithText(QWidget* dialog, const QStringList& texts)
{
    const auto buttons = dialog->findChildren<QAbstractButton*>();
    for (QAbstractButton* b : buttons) {
        if (b->isVisible() && b->isEnabled() && texts.contains(b->text()))
            return b;
    }
    return nullptr;
}

QAbstractButton* standardButton(QWidget* dialog, int button)
{
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        if (QAbstractButton* b = box->button(QMessageBox::StandardButton(button)))
            return b;
    }
    const auto boxes = dialog->findChildren<QDialogButtonBox*>();
    for (QDialogButtonBox* box : boxes) {
        if (QAbstractButton* b = box->button(QDialogButtonBox::StandardButton(button)))
            return b;
    }
    return visibleButtonWithText(dialog, textsOf(button));
}

// An answer as a message names it.
QString describe(const ModalAnswerer::Answer& answer)
{
    switch (answer.kind) {
    case ModalAnswerer::Answer::Press:
        return QStringLiteral("press 0x%1").arg(answer.button, 0, 16);
    case ModalAnswerer::Answer::PressText:
        return QStringLiteral("press \"%1\"").arg(answer.text);
    case ModalAnswerer::Answer::Close:
        return QStringLiteral("close");
    case ModalAnswerer::Answer::Leave:
        break;
    }
    return QStringLiteral("leave");
}

} // namespace

namespace {

// The living answerers, oldest first (GUI thread).
QList<ModalAnswerer*>& answerers()
{
    static QList<ModalAnswerer*> living;
    return living;
}

} // namespace

QString boxTitle(QWidget* box)
{
    auto* titleLabel = box->findChild<QLabel*>(QStringLiteral("whiteLabel"));
    return titleLabel ? titleLabel->text() : box->windowTitle();
}

QString boxText(QWidget* box)
{
    auto* titleLabel = box->findChild<QLabel*>(QStringLiteral("whiteLabel"));
    QStringList texts;
    const auto labels = box->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        // Visible once the box is: a box being shown is read before its labels are.
        if (label != titleLabel && label->isVisibleTo(box) && !label->text().isEmpty())
            texts.append(label->text());
    }
    return texts.join(QLatin1Char('\n'));
}

int ModalAnswerer::heldByExecMs()
{
    return g_heldByExecMs;
}

void ModalAnswerer::setHeldByExecMs(int ms)
{
    g_heldByExecMs = ms;
}

ModalAnswerer::ModalAnswerer()
    : m_timeoutMs(kPatienceMs)
{
    answerers().append(this);
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
}

ModalAnswerer::ModalAnswerer(int button, std::function<void(QWidget*)> inspect)
    : ModalAnswerer()
{
    press(button, std::move(inspect));
}

ModalAnswerer::~ModalAnswerer()
{
    answerers().removeAll(this);
    // An answer that carries checks of its box, whose box never came, in a
    // test that never asked whether it did (done(), answeredCount(), …):
    // the checks never ran, and the test would pass them.
    if (m_consulted)
        return;
    const int unchecked = int(std::count_if(m_pending.cbegin(), m_pending.cend(),
                                            [](const Answer& answer) { return answer.inspect || answer.shown; }));
    if (unchecked > 0)
        StrayDialogGuard::fail(QStringLiteral("%1 answer(s) with checks of their box were left: the box never came")
                                   .arg(unchecked));
}

bool ModalAnswerer::claim(QWidget* box)
{
    for (ModalAnswerer* answerer : answerers()) {
        if (answerer->hasAnswerLeft()) {
            answerer->take(box);
            return true;
        }
    }
    return false;
}

void ModalAnswerer::noteCounted(QWidget* twin)
{
    QString what = QStringLiteral("\"%1\"").arg(boxTitle(twin));
    const QString text = boxText(twin);
    if (!text.isEmpty())
        what += QStringLiteral(" | ") + QString(text).replace(QLatin1Char('\n'), QStringLiteral(" | "));
    if (answerers().isEmpty()) {
        StrayDialogGuard::fail(QStringLiteral("A box that no answerer expected was counted on an open one: ") + what);
        return;
    }
    bool refused = false;
    for (ModalAnswerer* answerer : answerers()) {
        ++answerer->m_counted;
        refused = refused || !answerer->m_expectsBoxes;
    }
    if (refused)
        StrayDialogGuard::fail(QStringLiteral("A box was counted on an open one while an answerer for no box lived: ")
                               + what);
}

void ModalAnswerer::noteUnanswered(QWidget*)
{
    for (ModalAnswerer* answerer : answerers())
        ++answerer->m_unanswered;
}

int ModalAnswerer::toldCount() const
{
    if (!m_inChecks && isGuiThread()) {
        // Each box handed over is a call posted to the application object:
        // shown now, it is taken, counted or fails the test as it comes.
        QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
    }
    return consulted(m_taken + m_counted + m_unanswered);
}

void ModalAnswerer::take(QWidget* box)
{
    ++m_taken;
    const int index = m_claimed.size();
    m_claimed.append({box, boxTitle(box), boxText(box), QThread::currentThread()->loopLevel()});
    m_waiting.start();
    m_timer.start();
    // Answered from the event loop, not from the box's Show event: a box run
    // with exec() must be in its own loop before a button can end it.
    QMetaObject::invokeMethod(this, &ModalAnswerer::answerNext, Qt::QueuedConnection);
    if (m_pending.at(index).shown) {
        const QScopedValueRollback<bool> checking(m_inChecks, true);
        m_pending.at(index).shown(box);
    }
}

bool ModalAnswerer::done()
{
    if (!m_inChecks)
        m_consulted = true;
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    return m_pending.isEmpty() && m_error.isEmpty();
}

ModalAnswerer& ModalAnswerer::press(int button, std::function<void(QWidget*)> inspect)
{
    m_pending.append({Answer::Press, button, QString(), std::move(inspect), {}});
    waitForBoxes();
    return *this;
}

ModalAnswerer& ModalAnswerer::pressText(const QString& buttonText, std::function<void(QWidget*)> inspect)
{
    m_pending.append({Answer::PressText, 0, buttonText, std::move(inspect), {}});
    waitForBoxes();
    return *this;
}

ModalAnswerer& ModalAnswerer::close(std::function<void(QWidget*)> inspect)
{
    m_pending.append({Answer::Close, 0, QString(), std::move(inspect), {}});
    waitForBoxes();
    return *this;
}

ModalAnswerer& ModalAnswerer::leave(std::function<void(QWidget*)> inspect)
{
    m_pending.append({Answer::Leave, 0, QString(), std::move(inspect), {}});
    waitForBoxes();
    return *this;
}

ModalAnswerer& ModalAnswerer::whenShown(std::function<void(QWidget*)> shown)
{
    Q_ASSERT(!m_pending.isEmpty());
    if (!m_pending.isEmpty())
        m_pending.last().shown = std::move(shown);
    return *this;
}

void ModalAnswerer::waitForBoxes()
{
    m_expectsBoxes = true;
    // The wait for the next box starts now unless one is under way.
    if (!m_timer.isActive())
        m_waiting.start();
    m_timer.start();
}

void ModalAnswerer::setTimeout(int ms)
{
    m_timeoutMs = ms;
}

bool ModalAnswerer::waitDone(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && m_error.isEmpty() && clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, kPollMs);
    return done();
}

void ModalAnswerer::poll()
{
    if (m_pending.isEmpty()) {
        m_timer.stop();
        return;
    }
    if (!m_claimed.isEmpty()) {
        answerNext();
        return;
    }
    if (m_waiting.hasExpired(m_timeoutMs)) {
        m_error = QStringLiteral("no modal dialog appeared within %1 ms").arg(m_timeoutMs);
        m_timer.stop();
    }
}

void ModalAnswerer::answerNext()
{
    if (m_claimed.isEmpty() || m_pending.isEmpty())
        return;
    const Claimed claimed = m_claimed.takeFirst();
    const Answer answer = m_pending.takeFirst();
    m_waiting.start();
    if (m_pending.isEmpty())
        m_timer.stop();
    if (!claimed.box || !claimed.box->isVisible()) {
        // The code took its box down before an answer could be given. Only a
        // box left for the code to take down counts as answered, with what it
        // showed when it came. Any other answer never reached it (the user's
        // click the test stands for, or checks of the box), so nothing that
        // relies on it may pass.
        m_lastDialog = claimed.box;
        m_title = claimed.title;
        m_text = claimed.text;
        if (answer.inspect || answer.kind != Answer::Leave) {
            const QString what = QString(claimed.text).replace(QLatin1Char('\n'), QStringLiteral(" | "));
            m_error = answer.inspect
                ? QStringLiteral("box \"%1\" (%2) was taken down before its inspection could run").arg(claimed.title, what)
                : QStringLiteral("box \"%1\" (%2) was taken down before its answer (%3) could be given")
                      .arg(claimed.title, what, describe(answer));
            m_timer.stop();
            // Also for a test that never asks done().
            if (QTest::currentTestFunction())
                QTest::qFail(qPrintable(m_error), __FILE__, __LINE__);
            return;
        }
        ++m_answered;
        return;
    }
    act(claimed.box, answer);
    if (answer.kind == Answer::Leave && claimed.box && claimed.box->isVisible() && isMessageBox(claimed.box))
        LeftBoxes::watch(claimed.box, claimed.loopLevel, m_title, m_text);
}

void ModalAnswerer::act(QWidget* dialog, const Answer& answer)
{
    QPointer<QWidget> guard(dialog);
    m_lastDialog = dialog;
    m_title = boxTitle(dialog);
    m_text = boxText(dialog);

    if (answer.inspect) {
        const QScopedValueRollback<bool> checking(m_inChecks, true);
        answer.inspect(dialog);
    }
    if (!guard)
        return;
    ++m_answered;

    QAbstractButton* target = nullptr;
    switch (answer.kind) {
    case Answer::Leave:
        return;
    case Answer::Close: {
        const auto closers = dialog->findChildren<QPushButton*>(QStringLiteral("closeButton"));
        for (QPushButton* b : closers) {
            if (b->isVisible()) {
                b->click();
                return;
            }
        }
        dialog->close();
        return;
    }
    case Answer::Press:
        target = standardButton(dialog, answer.button);
        if (!target)
            m_error = QStringLiteral("dialog \"%1\" has no visible button 0x%2")
                          .arg(m_title)
                          .arg(answer.button, 0, 16);
        break;
    case Answer::PressText:
        target = visibleButtonWithText(dialog, {answer.text});
        if (!target)
            m_error = QStringLiteral("dialog \"%1\" has no visible button \"%2\"").arg(m_title, answer.text);
        break;
    }
    if (target) {
        target->click();
    } else {
        --m_answered;
        m_timer.stop();
        dialog->close();
    }
}

void closeOpenModalBox()
{
    QMetaObject::invokeMethod(
        qApp,
        [] {
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        },
        Qt::QueuedConnection);
}

void showHandedOverBoxes()
{
    // Each box handed over arrives as one posted event, and is shown at once
    // or waits its turn.
    QCoreApplication::sendPostedEvents();
}

std::function<void(QWidget*)> chooseFiles(const QStringList& paths, const QString& title,
                                          const QStringList& nameFilters)
{
    return [paths, title, nameFilters](QWidget* dialog) {
        // A failed check closes the dialog: the code under test never waits on it.
        auto closeLeftOpen = qScopeGuard([dialog = QPointer<QWidget>(dialog)] {
            if (dialog && dialog->isVisible())
                dialog->close();
        });
        auto* files = qobject_cast<QFileDialog*>(dialog);
        QVERIFY2(files, "not a file dialog");
        QCOMPARE(files->windowTitle(), title);
        if (!nameFilters.isEmpty())
            QCOMPARE(files->nameFilters(), nameFilters);
        if (paths.isEmpty()) {
            files->reject();
            return;
        }
        QVERIFY2(paths.size() == 1 || files->fileMode() == QFileDialog::ExistingFiles,
                 "several files offered to a dialog that takes one");
        QStringList wanted;
        for (const QString& path : paths) {
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
            wanted.append(QFileInfo(path).absoluteFilePath());
        }
        auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* list = files->findChild<QListView*>(QStringLiteral("listView"));
        QVERIFY(name && list && list->selectionModel());
        QStringList typed = wanted;
        if (typed.size() > 1) {
            for (QString& path : typed)
                path = QLatin1Char('"') + path + QLatin1Char('"');
        }
        // Typed names are selected in the list as far as the folder listing
        // shows them (and, while the field lacks the focus, written back as
        // bare names); the listing sorts that selection when it arrives. With
        // the list's selection empty and the full paths put in the field
        // quietly, the dialog answers exactly the typed paths, in their order,
        // and nothing selects them later.
        list->selectionModel()->clearSelection();
        {
            const QSignalBlocker quiet(name);
            name->setText(typed.join(QLatin1Char(' ')));
        }
        QCOMPARE(files->selectedFiles(), wanted);
        QMetaObject::invokeMethod(files, "accept", Qt::DirectConnection);
    };
}
