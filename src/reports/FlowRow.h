#pragma once

#include <QLayout>
#include <QList>

// A row of items that wraps onto further lines when the page is too narrow
// for all of them, so that a query row with many filters does not widen the
// main window (whose width is that of its widest page). Items keep their
// size hints and order; lines are left-aligned.
class FlowRow : public QLayout
{
public:
    explicit FlowRow(QWidget* parent = nullptr, int horizontalSpacing = 20, int verticalSpacing = 10);
    ~FlowRow() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in `rect` (only measures when `place` is false) and
    // returns the height used.
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> m_items;
    int m_horizontal;
    int m_vertical;
};
