#pragma once

#include <QDialog>
#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

// What the three version-conflict dialogs share: the frameless frame with
// its title bar "提示", and the repeated release that "确定" sends. The
// request map already carries "checked" "1"; a dialog may add its key.
class ConflictDialog : public QDialog
{
    Q_OBJECT

public:
    QMap<QString, QString> request() const { return m_request; }

protected:
    ConflictDialog(const QMap<QString, QString>& request, const QString& objectName, int width, int height,
                   QWidget* parent);

    // The area below the title bar, where the dialog lays out its form.
    QWidget* content() const { return m_content; }

    // Posts the request with `tag`. A transport failure shows its text and
    // returns false: the dialog stays open and "确定" may be pressed again
    // (the release is not done yet). Otherwise shows "更新完成", or the
    // service's "msg" (as an error when `refusalAsError`), and closes.
    bool repost(const QString& tag, bool refusalAsError);

    QMap<QString, QString> m_request;

private:
    QWidget* m_content = nullptr;
};

// update_del and update_up: the versionCode of the new package is already
// known to the service; the operator chooses how the conflict is resolved
// (two exclusive choices that set the dialog's own key) and sees what the
// service found different.
class ConflictChoiceDialog : public ConflictDialog
{
    Q_OBJECT

public:
    struct Texts {
        QString objectName;
        int width = 0;
        int height = 0;
        QString headline;
        QStringList explanation;     // one bold line each
        QString firstChoice;         // selected at start
        QString firstName;           // object names of the two choices
        QString secondChoice;
        QString secondName;
        QString key;                 // set "0" for the first choice, "1" for the second
        QString tag;
        bool upperLibraries = false; // update_up writes the library names upper-cased
        bool refusalAsError = false;
        int valueMinimumWidth = 0;
    };

protected:
    ConflictChoiceDialog(const QMap<QString, QString>& request, const QList<QJsonArray>& differences,
                         int signatureMatch, const Texts& texts, QWidget* parent);

    void sendChoice();

    QRadioButton* m_first = nullptr;
    QRadioButton* m_second = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;

private:
    Texts m_texts;
};
