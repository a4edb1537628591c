/*
 * Lays out upload pages over a row model and keeps the file-choosing button busy while the chosen
 * files are checked. A page calls one buildUploadPage() overload, once, since each installs the
 * page's layout; both create the table before setting the progress delegate, which needs it.
 * pickFilesForCheck() opens a round and sets how many answers it expects, and countCheckAnswer()
 * closes it.
 */
#include "foundation/widgets/UploadListPage.h"

#include "foundation/widgets/LocationHeader.h"
#include "foundation/widgets/my_model.h"
#include "foundation/widgets/progressbar.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

UploadListPage::UploadListPage(QStandardItemModel* model, QWidget* parent)
    : common_widget(model, parent)
{
}

void UploadListPage::buildUploadPage(const QString& location)
{
    const QStringList headers {QStringLiteral("文件路径"), QStringLiteral("渠道ID"), QStringLiteral("MD5"),
                               QStringLiteral("上传进度"), QStringLiteral("状态")};
    // 渠道ID and MD5 have no entry, so createTableView() hides these columns, though the model keeps
    // them.
    const QMap<QString, int> widths {
        {QStringLiteral("文件路径"), 420},
        {QStringLiteral("上传进度"), 220},
        {QStringLiteral("状态"), 150},
    };

    auto* layout = new QVBoxLayout(this);
    if (!location.isEmpty())
        layout->addLayout(addLocationHeader(location));
    QTableView* table = createTableView(widths, headers);
    table->setObjectName(QStringLiteral("tableView"));
    table->horizontalHeader()->setStretchLastSection(true);
    // A view does not take ownership of its delegates, so the page is passed along as the parent.
    setProgressDelegate({{progressbar::ProgressRole, my_model::ProgressColumn},
                         {progressbar::StateRole, my_model::StateColumn}},
                        new progressbar({{progressbar::ProgressRole, my_model::ProgressColumn},
                                         {progressbar::StateRole, my_model::StateColumn}},
                                        this));
    layout->addWidget(table);
}

void UploadListPage::buildUploadPage(const QString& location, const QList<QPushButton*>& buttons,
                                     const QStringList& headers, const QMap<QString, int>& widths,
                                     const QMap<int, int>& roles)
{
    auto* layout = new QGridLayout(this);
    layout->setSpacing(20);
    layout->setContentsMargins(10, 10, 10, 10);
    // Without a location line the buttons take row 0 and the table row 1; with one they move to
    // rows 1 and 2.
    int row = 0;
    if (!location.isEmpty())
        layout->addLayout(addLocationHeader(location), row++, 0);
    layout->addLayout(createButtonLayout(buttons), row++, 0);
    QTableView* table = createTableView(widths, headers);
    table->setObjectName(QStringLiteral("tableView"));
    setProgressDelegate(roles, new progressbar(roles, this));
    layout->addWidget(table, row, 0);
}

QStringList UploadListPage::pickFilesForCheck(QPushButton* button, const std::function<QStringList()>& pick)
{
    m_checkButton = button;
    m_checkAnswers = 0;
    m_checkFiles = 0;
    button->setText(QStringLiteral("文件解析中"));
    button->setEnabled(false);
    const QStringList files = pick();
    m_checkFiles = files.size();
    // The count goes from 0 to 1, which is not below 0 files, so the button is restored at once.
    if (files.isEmpty())
        countCheckAnswer();
    return files;
}

// With three files the first two calls return early (1 < 3, 2 < 3) and the third restores the
// button.
void UploadListPage::countCheckAnswer()
{
    // Counted when the answer has been taken, not when it arrives: an answer
    // whose box is still open keeps the button busy.
    if (++m_checkAnswers < m_checkFiles)
        return;
    // The QPointer is null if the button was deleted meanwhile; the counters are reset either way.
    if (m_checkButton) {
        m_checkButton->setText(QStringLiteral("选择文件"));
        m_checkButton->setEnabled(true);
    }
    m_checkButton = nullptr;
    m_checkFiles = 0;
    m_checkAnswers = 0;
}
