/*
 * Draws two special columns of the integration table and answers a click in the detail column. A
 * mouse release reaches openDetail(), which reads the row's state and opens either a log folder's
 * newest file or the row's package in the file manager. The log path goes through newestLogFile(),
 * which also deletes older files, so looking at a log prunes its folder. The path helpers are
 * static and build on the current directory or on the names PackWorker and SignWorker give their
 * output.
 */
#include "integration/merge/pack_detail.h"

#include "foundation/Platform.h"
#include "foundation/widgets/LocalFiles.h"
#include "foundation/widgets/TableCellPainter.h"
#include "foundation/widgets/msg_box_widget.h"
#include "integration/merge/PackRow.h"
#include "integration/merge/PackWorker.h"
#include "integration/signing/SignWorker.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

#include <algorithm>

int logDateKey(const QString& fileName)
{
    if (fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        return 0;
    const QString base = fileName.section(QLatin1Char('.'), 0, 0);
    const QStringList parts = base.split(QLatin1Char('_'));
    const auto part = [&parts](int i) { return i < parts.size() ? parts.at(i).toInt() : 0; };
    // A sort key, not a day count: 2024_05_17 gives 738760 + 150 + 17 - 730000 = 8927. A name
    // without numbers, such as "app.log", gives -730000 and so sorts behind dated ones.
    return part(0) * 365 + part(1) * 30 + part(2) - 730000;
}

QString newestLogFile(const QString& folder)
{
    // No suffix filter: hidden files and files of other kinds also compete for the three places
    // kept. A folder that does not exist gives an empty list.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
    // Newest day first; within a day the name decides, and dated names carry
    // the time after the day.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int keyA = logDateKey(a);
        const int keyB = logDateKey(b);
        // Counting 30 days to a month makes some neighbouring days equal: 01_31 and 02_01 both add
        // 61. The name then decides, and with zero-padded parts "2024_02_01" still sorts ahead of
        // "2024_01_31".
        return keyA != keyB ? keyA > keyB : a > b;
    });
    const QDir dir(folder);
    // Indexes 0 to 2 are the three newest; everything after them is deleted on each call.
    for (int i = 3; i < names.size(); ++i)
        QFile::remove(dir.filePath(names.at(i)));
    return names.isEmpty() ? QString() : QDir::toNativeSeparators(dir.filePath(names.first()));
}

pack_detail::pack_detail(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QString pack_detail::mergeLogFolder()
{
    return QDir::currentPath() + QStringLiteral("/SystemLog/merger_log/");
}

QString pack_detail::signLogFolder()
{
    // On macOS the folder lies inside the signing tool's own app bundle rather than beside the
    // merge logs.
    if (platform::isDarwin())
        return QDir::currentPath() + QStringLiteral("/data/tools/apktools/Sign.app/Contents/Resources/SystemLog/Sign_log");
    return QDir::currentPath() + QStringLiteral("/SystemLog/Sign_log/");
}

QString pack_detail::signedOutputPath(const QString& apkPath, const QString& chid, const QString& clientChid)
{
    // Two steps: PackWorker names the signed file, then SignWorker derives the aligned name from
    // it. A chid that is not a number goes in as 0.
    return SignWorker::alignedOutputPath(PackWorker::signedOutputPathFor(chid.toInt(), clientChid, apkPath));
}

QString pack_detail::signedRowPackage(const QString& apkPath, const QString& chid, const QString& clientChid)
{
    // The order is the preference: the most finished package comes first and the first one on disk
    // wins, so a leftover merged package never hides a signed one.
    const QStringList candidates {
        signedOutputPath(apkPath, chid, clientChid),
        PackWorker::signedOutputPathFor(chid.toInt(), clientChid, apkPath),
        PackWorker::outputPathFor(chid.toInt(), clientChid, apkPath),
    };
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return QString();
}

void pack_detail::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid())
        return;
    // Painted first so that the button or icon lies on top of the row's highlight.
    tablecell::fillPaletteHighlight(painter, option);
    if (index.column() == PackColumn::Detail) {
        tablecell::drawButtonFace(painter, tablecell::buttonRect(option.rect), QStringLiteral("点此打开"));
    } else if (index.column() == PackColumn::HasChinese && index.data().toBool()) {
        const QPixmap icon(QStringLiteral(":/images/ui_image/merge_info.png"));
        const QRect area = option.rect.adjusted(0, 7, 0, -3);
        // The icon shrinks with the row but never grows past 16 pixels. A row 24 high leaves an
        // area of 14, so the icon is 14 square if the column is wide enough; a row 40 high leaves
        // 30 and the icon stays at 16.
        const int side = qMin(16, qMin(area.width(), area.height()));
        QApplication::style()->drawItemPixmap(painter, area, Qt::AlignLeft | Qt::AlignVCenter,
                                              icon.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

bool pack_detail::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem&,
                              const QModelIndex& index)
{
    // The column alone decides: a release anywhere in the cell counts, with any mouse button.
    // Returning false leaves the event unhandled by the delegate.
    if (index.isValid() && index.column() == PackColumn::Detail && event->type() == QEvent::MouseButtonRelease)
        openDetail(model, index.row());
    return false;
}

void pack_detail::openDetail(const QAbstractItemModel* model, int row)
{
    // Narrowed to a signed byte before the comparison, so 255 would read as -1. The row's values
    // are copied out here, before a message box runs its own event loop, and the model is not read
    // again.
    const int state = static_cast<qint8>(model->index(row, PackColumn::State).data().toInt());
    const QString apkPath = model->index(row, PackColumn::FileName).data().toString();
    const QString chid = model->index(row, PackColumn::Chid).data().toString();
    const QString clientChid = model->index(row, PackColumn::ClientChid).data().toString();
    qDebug().noquote() << "editorEvent 89" << apkPath;

    // The newest log, or the folder itself when it holds none.
    const auto revealNewestLog = [](const QString& folder) {
        const QString newest = newestLogFile(folder);
        // newestLogFile() returns native separators, so the path is turned back before use. Only a
        // Missing outcome is reported to the user.
        if (revealInFileManager(newest.isEmpty() ? folder : QDir::fromNativeSeparators(newest))
            == LocalFileOutcome::Missing)
            msg_box_information(QStringLiteral("没有找到日志：%1").arg(QDir::toNativeSeparators(folder)),
                                QMessageBox::Ok, 500, 300);
    };

    // The log's folder opens on 确定, as the box says; a box closed otherwise,
    // or ended by the console's end, opens nothing.
    switch (state) {
    case PackState::MergeFailed:
        if (msg_box_information(QStringLiteral("您当前集成失败，请点击当前页面的确定按钮后把随后进入的目录下的最新日志发给Movane技术支持"),
                                QMessageBox::Ok, 500, 300)
            == QMessageBox::Ok)
            revealNewestLog(mergeLogFolder());
        break;
    case PackState::SignFailed:
        if (msg_box_information(QStringLiteral("您当前签名失败，请点击当前页面的确定按钮后把随后进入的目录下的最新日志发给Movane技术支持"),
                                QMessageBox::Ok, 500, 300)
            == QMessageBox::Ok)
            revealNewestLog(signLogFolder());
        break;
    case PackState::Signed: {
        const QString package = signedRowPackage(apkPath, chid, clientChid);
        qDebug().noquote() << "editorEvent success_apk 126" << QDir::toNativeSeparators(package);
        if (revealInFileManager(package) == LocalFileOutcome::Missing) {
            // signedRowPackage() returns an empty text when no candidate exists, so the message
            // names the aligned path that was looked for first.
            const QString expected = signedOutputPath(apkPath, chid, clientChid);
            msg_box_information(QStringLiteral("签名后的文件不存在：%1").arg(QDir::toNativeSeparators(expected)),
                                QMessageBox::Ok, 500, 300);
        }
        break;
    }
    // Any other state has no result to show yet, so the user is only told to wait.
    default:
        msg_box_information(QStringLiteral("请集成完成/集成失败后再打开。"), QMessageBox::Ok, 500, 300);
        break;
    }
}
