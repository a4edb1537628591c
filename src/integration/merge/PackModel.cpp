/*
 * Keeps the table's values in a list of PackRow records and answers the views from it, while the
 * items of the base class only supply the row count and flags. data() and setData() map a column
 * to a record field, and appendPackRow() adds record and items together. Record and table row are
 * matched by number alone, so an insertion, removal or reordering must treat both sides alike.
 */
#include "integration/merge/PackModel.h"

#include <QFileInfo>
#include <QStandardItem>

PackModel::PackModel(QObject* parent)
    : QStandardItemModel(parent)
{
}

QStringList PackModel::headerTexts()
{
    // The position in this list is the column number. The empty texts stand at 0, 6, 9, 12 and 13.
    return {QString(),
            QStringLiteral("文件名"),
            QStringLiteral("ClientChID"),
            QStringLiteral("闪退日志上报"),
            QStringLiteral("发布地区"),
            QStringLiteral("类型"),
            QString(),
            QStringLiteral("横竖屏"),
            QStringLiteral("Overlay"),
            QString(),
            QStringLiteral("状态"),
            QStringLiteral("详情"),
            QString(),
            QString()};
}

QVariant PackModel::data(const QModelIndex& index, int role) const
{
    // A row without a record is answered by the base class from its items.
    if (!index.isValid() || index.row() >= m_rows.size())
        return QStandardItemModel::data(index, role);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignHCenter | Qt::AlignVCenter);
    // Fonts, colours or other roles set on the items therefore do not reach a view.
    if (role != Qt::DisplayRole)
        return QVariant();

    const PackRow& row = m_rows.at(index.row());
    switch (index.column()) {
    case PackColumn::Chid:
        return row.chid;
    case PackColumn::FileName:
        return row.fileName;
    case PackColumn::ClientChid:
        return row.clientChid;
    case PackColumn::CrashLog:
        return row.crashLog;
    case PackColumn::Region:
        return row.region;
    case PackColumn::Type:
        return row.type;
    case PackColumn::Version:
        return row.version;
    case PackColumn::Orientation:
        return int(row.orientation);
    case PackColumn::Overlay:
        return int(row.overlay);
    case PackColumn::HasChinese:
        return row.hasChinese;
    case PackColumn::State:
        return int(row.state);
    case PackColumn::Detail:
        return QString();
    case PackColumn::ChineseNames:
        return row.chineseNames;
    case PackColumn::ShowMode:
        return row.showMode;
    default:
        return QVariant();
    }
}

bool PackModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= m_rows.size())
        return false;

    // The change is made on a copy, so a column that is refused in the default branch leaves the
    // record untouched and sends no signal.
    PackRow row = m_rows.at(index.row());
    switch (index.column()) {
    case PackColumn::Chid:
        row.chid = value.toInt();
        break;
    case PackColumn::FileName:
        row.fileName = value.toString();
        break;
    case PackColumn::ClientChid:
        row.clientChid = value.toString();
        break;
    case PackColumn::CrashLog:
        row.crashLog = value.toString();
        break;
    case PackColumn::Region:
        row.region = value.toString();
        break;
    case PackColumn::Type:
        row.type = value.toString();
        break;
    case PackColumn::Version:
        row.version = value.toString();
        break;
    case PackColumn::Orientation:
        row.orientation = static_cast<qint8>(value.toInt());
        break;
    case PackColumn::Overlay:
        row.overlay = static_cast<qint8>(value.toInt());
        break;
    case PackColumn::HasChinese:
        row.hasChinese = value.toBool();
        break;
    case PackColumn::State:
        row.state = static_cast<qint8>(value.toInt());
        break;
    case PackColumn::ChineseNames:
        row.chineseNames = value.toString();
        break;
    case PackColumn::ShowMode:
        row.showMode = value.toString();
        break;
    default:
        return false;
    }
    m_rows[index.row()] = row;
    // The base setData() is not called and the item keeps its old text, so this signal is what
    // makes the views read the new value. It is sent even when the value is unchanged.
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags PackModel::flags(const QModelIndex& index) const
{
    // The base class reports cells as editable by default, also those without an item, so the bit
    // has to be cleared explicitly for the other columns.
    Qt::ItemFlags flags = QStandardItemModel::flags(index);
    switch (index.column()) {
    case PackColumn::ClientChid:
    case PackColumn::CrashLog:
    case PackColumn::Region:
    case PackColumn::Type:
    case PackColumn::Orientation:
        return flags | Qt::ItemIsEditable;
    default:
        return flags & ~Qt::ItemIsEditable;
    }
}

int PackModel::appendPackRow(const PackRow& row)
{
    // The record goes in before the items: appendRow() signals the new row, and a view may call
    // data() for it at once.
    m_rows.append(row);
    const auto item = [](const QString& text) {
        auto* cell = new QStandardItem(text);
        cell->setTextAlignment(Qt::AlignCenter);
        return cell;
    };
    // 9 and 11 are drawn by their delegate alone and get no item.
    QList<QStandardItem*> items;
    items << item(QString::number(row.chid)) << item(QFileInfo(row.filePath).fileName());
    for (int column = PackColumn::ClientChid; column <= PackColumn::Version; ++column)
        items << item(QString());
    // Columns 7 to 13, with the two empty places at 9 and 11. Together with the first two items
    // and the five from the loop this makes 14.
    items << item(QStringLiteral("0")) << item(QStringLiteral("0")) << nullptr << item(QStringLiteral("0"))
          << nullptr << item(QString()) << item(QString());
    appendRow(items);
    return m_rows.size() - 1;
}
