#include "foundation/widgets/UploadListPage.h"

#include "foundation/widgets/LocationHeader.h"
#include "foundation/widgets/my_model.h"
#include "foundation/widgets/progressbar.h"

#include <QHeaderView>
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
    setProgressDelegate({{progressbar::ProgressRole, my_model::ProgressColumn},
                         {progressbar::StateRole, my_model::StateColumn}},
                        new progressbar({{progressbar::ProgressRole, my_model::ProgressColumn},
                                         {progressbar::StateRole, my_model::StateColumn}},
                                        this));
    layout->addWidget(table);
}
