#pragma once

#include <QList>
#include <QObject>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QWidget;

// The three paging widgets of a list page, in the order that
// common_widget::createPageBar lays them out: the label "%1/%2页", the page
// number box and the jump button "跳转". The page reloads itself when asked.
class PageControls : public QObject
{
    Q_OBJECT

public:
    // The widgets are made without a parent; the bar they go into owns them.
    explicit PageControls(QObject* parent = nullptr);

    QLabel* label() const { return m_label; }
    QSpinBox* pageBox() const { return m_pageBox; }
    QPushButton* jumpButton() const { return m_jumpButton; }
    QList<QWidget*> widgets() const;
    // The three widgets side by side in the middle of a row of their own,
    // for pages without the list-page frame.
    QHBoxLayout* centredBar() const;

    // Shows `page` of `pageCount` and lets the box choose 1 to pageCount.
    void setPage(int page, int pageCount);
    int page() const { return m_page; }
    int pageCount() const { return m_pageCount; }

signals:
    // The jump button was pressed with this page in the box.
    void jumpRequested(int page);

private:
    QLabel* m_label = nullptr;
    QSpinBox* m_pageBox = nullptr;
    QPushButton* m_jumpButton = nullptr;
    int m_page = 1;
    int m_pageCount = 1;
};
