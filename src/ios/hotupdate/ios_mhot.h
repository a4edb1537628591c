#pragma once

#include "foundation/widgets/common_widget.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>

class PageControls;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class progressbar;

// The iOS hot-update page: the account's iOS channels twenty to a page,
// searched by channel name or ClientChId, each channel opening into the list
// of its versions. The table's model is an mhot_model (row kinds in column 14);
// the row buttons are drawn by the progress delegate.
class ios_mhot : public common_widget
{
    Q_OBJECT

public:
    ios_mhot(int mainChid, QStandardItemModel* model, QWidget* parent = nullptr);
    ~ios_mhot() override;

    // Empties the table and loads that page of channels; `filter` is the
    // channel name or the ClientChId the last search chose (empty: all).
    void getList(int page, QString filter);

    // The list requests: kind 1 a page of channels, kind 2 the versions of
    // `subchid`. The reply body, or empty after a failure (already shown).
    QByteArray requestList(int kind, int page, const QString& filter, const QString& subchid);

    int pageCode() const { return m_pagecode; }
    int totalPage() const { return m_totalpage; }
    int queryMode() const { return m_query_mode; }
    // The rows that the last expansion of `subchid` inserted (versions + 1).
    int versionRows(const QString& subchid) const { return m_ver_rows.value(subchid); }
    bool isExpanded(const QString& subchid) const { return m_expanded.contains(subchid); }

    QLineEdit* channelNameField() const { return m_nameField; }
    QLineEdit* clientChIdField() const { return m_clientChIdField; }
    PageControls* paging() const { return m_paging; }

public slots:
    void slot_add_channel();
    void slot_view_index(const QModelIndex& index);
    void slot_update();
    void slot_channel_name();
    void slot_cliemnt_id();
    void slot_jump();

private:
    // Fills the channel rows; false when the list was empty (and said so).
    bool showChannelList(const QByteArray& body);
    void showVersionList(const QByteArray& body, int firstRow, const QString& subchid);
    void expandVersions(const QString& subchid);
    void collapseVersions(const QString& subchid);
    void toggleVersions(const QString& subchid);
    void removeAllRows();
    void showPageLabel();
    void setText(int row, int column, const QString& text);
    QString cellText(int row, int column) const;
    // The row of the channel `subchid`, -1 when the table no longer shows it.
    int channelRow(const QString& subchid) const;

    // The channel and version actions behind the row buttons.
    void deleteChannel(const QString& subchid);
    void uploadVersion(int row, const QString& subchid, const QString& cpmeta);
    void editChannel(int row, const QString& subchid, const QString& cpmeta);
    void setOnline(int row, const QString& subchid);
    void deleteVersion(int row, const QString& subchid);
    void downloadVersion(int row);
    void reloadFirstPage();

    QString m_chid;
    QMap<QString, int> m_ver_rows;
    // The channels whose versions the table shows; collapse removes what
    // their expansion inserted, whatever their version count.
    QSet<QString> m_expanded;
    int m_pagecode = 0;
    int m_totalpage = 0;
    int m_query_mode = 0;
    bool m_click_ready = true;
    // Counts the loads, so that a load overtaken by a later one while its
    // request waited leaves the table to the later one.
    int m_loadSerial = 0;

    QPushButton* m_addButton = nullptr;
    QPushButton* m_refreshButton = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLineEdit* m_nameField = nullptr;
    QPushButton* m_nameFind = nullptr;
    QLabel* m_clientChIdLabel = nullptr;
    QLineEdit* m_clientChIdField = nullptr;
    QPushButton* m_clientChIdFind = nullptr;
    PageControls* m_paging = nullptr;
    progressbar* m_delegate = nullptr;
};
