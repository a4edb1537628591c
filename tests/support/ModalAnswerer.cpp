#include "support/ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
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
#include <QSignalBlocker>
#include <QtTest>

#include <algorithm>

namespace {

constexpr int kPollMs = 10;
int g_alive = 0;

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

QWidget* nextModal(const QList<QPointer<QWidget>>& seen)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return nullptr;
    for (const QPointer<QWidget>& s : seen) {
        if (s == modal)
            return nullptr;
    }
    return modal;
}

} // namespace

int ModalAnswerer::aliveCount()
{
    return g_alive;
}

ModalAnswerer::ModalAnswerer()
{
    ++g_alive;
    // Dialogs already open when the answerer is made are not "next".
    if (QWidget* open = QApplication::activeModalWidget())
        markSeen(open);
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
}

void ModalAnswerer::markSeen(QWidget* dialog)
{
    m_seen.append(dialog);
    dialog->installEventFilter(this);
}

bool ModalAnswerer::eventFilter(QObject* watched, QEvent* event)
{
    // A dialog counts as seen while it stays open; shown again later (a kept
    // pop-up) it is a new dialog.
    if (event->type() == QEvent::Hide) {
        m_seen.removeAll(QPointer<QWidget>(qobject_cast<QWidget*>(watched)));
        watched->removeEventFilter(this);
    }
    return false;
}

ModalAnswerer::ModalAnswerer(int button, std::function<void(QWidget*)> inspect)
    : ModalAnswerer()
{
    press(button, std::move(inspect));
}

ModalAnswerer::~ModalAnswerer()
{
    --g_alive;
}

ModalAnswerer& ModalAnswerer::press(int button, std::function<void(QWidget*)> inspect)
{
    m_pending.append({Answer::Press, button, QString(), std::move(inspect)});
    m_timer.start();
    return *this;
}

ModalAnswerer& ModalAnswerer::pressText(const QString& buttonText, std::function<void(QWidget*)> inspect)
{
    m_pending.append({Answer::PressText, 0, buttonText, std::move(inspect)});
    m_timer.start();
    return *this;
}

ModalAnswerer& ModalAnswerer::close(std::function<void(QWidget*)> inspect)
{
    m_pending.append({Answer::Close, 0, QString(), std::move(inspect)});
    m_timer.start();
    return *this;
}

ModalAnswerer& ModalAnswerer::leave(std::function<void(QWidget*)> inspect)
{
    m_pending.append({Answer::Leave, 0, QString(), std::move(inspect)});
    m_timer.start();
    return *this;
}

void ModalAnswerer::setTimeout(int ms)
{
    m_timeoutMs = ms;
}

bool ModalAnswerer::waitDone(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!m_pending.isEmpty() && m_error.isEmpty() && clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, kPollMs);
    return done();
}

void ModalAnswerer::poll()
{
    if (m_pending.isEmpty()) {
        m_timer.stop();
        return;
    }
    m_seen.erase(std::remove_if(m_seen.begin(), m_seen.end(), [](const QPointer<QWidget>& w) { return !w; }),
                 m_seen.end());
    QWidget* dialog = nextModal(m_seen);
    if (!dialog) {
        m_waitedMs += kPollMs;
        if (m_waitedMs > m_timeoutMs) {
            m_error = QStringLiteral("no modal dialog appeared within %1 ms").arg(m_timeoutMs);
            m_timer.stop();
        }
        return;
    }
    m_waitedMs = 0;
    markSeen(dialog);
    const Answer answer = m_pending.takeFirst();
    if (m_pending.isEmpty())
        m_timer.stop();
    act(dialog, answer);
}

void ModalAnswerer::act(QWidget* dialog, const Answer& answer)
{
    QPointer<QWidget> guard(dialog);
    m_lastDialog = dialog;
    auto* titleLabel = dialog->findChild<QLabel*>(QStringLiteral("whiteLabel"));
    m_title = titleLabel ? titleLabel->text() : dialog->windowTitle();
    QStringList texts;
    const auto labels = dialog->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        if (label != titleLabel && label->isVisible() && !label->text().isEmpty())
            texts.append(label->text());
    }
    m_text = texts.join(QLatin1Char('\n'));

    if (answer.inspect)
        answer.inspect(dialog);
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
