/*
 * Builds the window in which an operator settles a version conflict, and repeats the release
 * request with the decision. ConflictDialog supplies the frameless window, the empty content area
 * and repost(); ConflictChoiceDialog fills that area with two choices and the differences the
 * service reported. sendChoice() writes the choice into m_request and calls repost(), whose result
 * tells whether the dialog has closed or has to become usable again. The buttons are created here
 * without connections, so a derived class has to connect them.
 */
#include "versions/ConflictDialog.h"

#include "foundation/ServerUrls.h"
#include "foundation/net/Http.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/widgets/MsgDialog.h"
#include "foundation/widgets/TitleBar.h"
#include "foundation/widgets/msg_box_widget.h"
#include "versions/VersionConflict.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QFont conflictFont(int pointSize, bool bold)
{
    QFont font(QStringLiteral("Agency FB"));
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

QLabel* label(const QString& name, const QString& text, const QFont& font, QWidget* parent)
{
    auto* item = new QLabel(text, parent);
    item->setObjectName(name);
    item->setFont(font);
    item->setTextFormat(Qt::PlainText);
    return item;
}

} // namespace

ConflictDialog::ConflictDialog(const QMap<QString, QString>& request, const QString& objectName, int width,
                               int height, QWidget* parent)
    : QDialog(parent)
    , m_request(request)
{
    setObjectName(objectName);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(width, height);
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new TitleBar(QImage(QStringLiteral(":/ui_image/mv.png")), QStringLiteral("提示"), true, 30, 30));
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("content"));
    // The stretch gives the content area the height left below the title bar, since the window
    // size is fixed.
    outer->addWidget(m_content, 1);
}

// True means that the service answered and the dialog is closed, not that the release went
// through: a refusal shows its message, closes and returns true as well. Only a transport failure
// leaves the dialog open, with m_request in place for another try.
bool ConflictDialog::repost(const QString& tag, bool refusalAsError)
{
    const ServiceReply reply(Http::Post(g_urlMvota, m_request, tag, false), tag);
    if (reply.isTransportFailure()) {
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
        return false;
    }
    if (reply.isSuccess())
        msg_box_information(QStringLiteral("更新完成"), QMessageBox::Ok, 500, 300);
    else if (refusalAsError)
        msg_box_error(reply.message(), QMessageBox::Ok, 500, 300);
    else
        msg_box_information(reply.message(), QMessageBox::Ok, 500, 300);
    close();
    return true;
}

ConflictChoiceDialog::ConflictChoiceDialog(const QMap<QString, QString>& request,
                                           const QList<QJsonArray>& differences, int signatureMatch,
                                           const Texts& texts, QWidget* parent)
    : ConflictDialog(request, texts.objectName, texts.width, texts.height, parent)
    , m_texts(texts)
{
    auto* column = new QVBoxLayout(content());
    column->setContentsMargins(30, 14, 30, 16);
    column->setSpacing(8);
    column->addWidget(label(QStringLiteral("label_headline"), texts.headline, conflictFont(12, true), content()));
    int line = 0;
    for (const QString& text : texts.explanation) {
        QLabel* explanation =
            label(QStringLiteral("label_explanation_%1").arg(++line), text, conflictFont(10, true), content());
        explanation->setWordWrap(true);
        column->addWidget(explanation);
    }

    // One parent: the two choices exclude each other.
    auto* choices = new QWidget(content());
    choices->setObjectName(QStringLiteral("choices"));
    auto* choiceColumn = new QVBoxLayout(choices);
    choiceColumn->setContentsMargins(20, 0, 0, 0);
    m_first = new QRadioButton(texts.firstChoice, choices);
    m_second = new QRadioButton(texts.secondChoice, choices);
    m_first->setObjectName(texts.firstName);
    m_second->setObjectName(texts.secondName);
    m_first->setFont(conflictFont(10, false));
    m_second->setFont(conflictFont(10, false));
    choiceColumn->addWidget(m_first);
    choiceColumn->addWidget(m_second);
    column->addWidget(choices);

    auto* rule = new QFrame(content());
    rule->setObjectName(QStringLiteral("line"));
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    column->addWidget(rule);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setColumnStretch(1, 1);
    const QFont captionFont = conflictFont(10, true);
    // The short names build the object names, such as label_so and label_so_value, and the order
    // is the one showRow() relies on below: 0 signature, 1 libraries, 2 permissions.
    const struct {
        const char* name;
        QString caption;
    } rows[] = {{"sign", QStringLiteral("签名：")}, {"so", QStringLiteral("SO库：")}, {"perm", QStringLiteral("权限：")}};
    QLabel* values[3] = {};
    for (int row = 0; row < 3; ++row) {
        QLabel* caption = label(QStringLiteral("label_%1").arg(QLatin1String(rows[row].name)), rows[row].caption,
                                captionFont, content());
        values[row] = label(QStringLiteral("label_%1_value").arg(QLatin1String(rows[row].name)), QString(),
                            conflictFont(10, false), content());
        values[row]->setWordWrap(true);
        values[row]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (texts.valueMinimumWidth > 0)
            values[row]->setMinimumWidth(texts.valueMinimumWidth);
        grid->addWidget(caption, row, 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(values[row], row, 1);
    }
    column->addLayout(grid);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = new QPushButton(QStringLiteral("确定"), content());
    m_ok->setObjectName(QStringLiteral("pushButton"));
    m_cancel = new QPushButton(QStringLiteral("取消"), content());
    m_cancel->setObjectName(QStringLiteral("pushButton_2"));
    for (QPushButton* button : {m_ok, m_cancel}) {
        button->setFont(conflictFont(10, false));
        button->setFixedSize(90, 32);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);

    // Filling the grid: a row without anything to tell is hidden.
    m_first->setChecked(true);
    // value() gives an empty array when the list is shorter than two entries, so a reply without
    // differences hides both rows instead of reading past the end.
    const QJsonArray libraries = differences.value(0);
    const QJsonArray permissions = differences.value(1);
    // Hides the caption along with the value; a caption left visible would announce a difference
    // that was not found. The lambda holds grid and values by reference and is called only within
    // this constructor.
    auto showRow = [&](int row, bool shown, const QString& text) {
        grid->itemAtPosition(row, 0)->widget()->setVisible(shown);
        values[row]->setVisible(shown);
        values[row]->setText(shown ? text : QString());
    };
    // Only 0 reports a differing signature; another value, such as 1 or -1, hides the row.
    showRow(0, signatureMatch == 0, QStringLiteral("与上一版本签名不相同"));
    showRow(1, !libraries.isEmpty(), VersionConflict::libraryText(libraries, texts.upperLibraries));
    showRow(2, !permissions.isEmpty(), VersionConflict::permissionText(permissions));
}

void ConflictChoiceDialog::sendChoice()
{
    // Posting waits in a local event loop, so clicks are still handled meanwhile; with the
    // controls disabled, a second press cannot send the release twice and the choice cannot change
    // under way.
    m_ok->setEnabled(false);
    m_first->setEnabled(false);
    m_second->setEnabled(false);
    if (!m_first->isChecked() && !m_second->isChecked()) {
        show_information_box(nullptr, QStringLiteral("提示"), QStringLiteral("两者请选择一个"), QMessageBox::Ok);
        return;
    }
    // insert() replaces an earlier value, so after a transport failure the operator may switch
    // from the first choice to the second and the next request carries "1" instead of "0".
    m_request.insert(m_texts.key, m_first->isChecked() ? QStringLiteral("0") : QStringLiteral("1"));
    // False leaves the dialog open, so the controls disabled above are given back for another try.
    if (!repost(m_texts.tag, m_texts.refusalAsError)) {
        m_ok->setEnabled(true);
        m_first->setEnabled(true);
        m_second->setEnabled(true);
    }
}
