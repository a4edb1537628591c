/*
 * Builds a fixed layout of two mode buttons under a line of advice and turns a click into one
 * modeChosen signal. Both buttons share the close slot, while a lambda each carries the true or
 * false.
 */
#include "jobs/hardening/FastenUploadDialog.h"

#include <QPushButton>

FastenUploadDialog::FastenUploadDialog(QWidget* parent)
    : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("FastenUploadDialog"));
    setWindowTitle(QStringLiteral("Dialog"));
    resize(392, 227);
    setSizeGripEnabled(false);
    setAttribute(Qt::WA_DeleteOnClose);

    m_zoom = new QPushButton(QStringLiteral("极速模式"), this);
    m_zoom->setObjectName(QStringLiteral("ZoomModelButton"));
    m_zoom->setGeometry(20, 70, 161, 81);
    m_normal = new QPushButton(QStringLiteral("普通模式"), this);
    m_normal->setObjectName(QStringLiteral("NormalModelButton"));
    m_normal->setGeometry(210, 70, 161, 81);
    m_advise = new QPushButton(QStringLiteral("如需将加固后的包用于热更 请选择普通模式"), this);
    m_advise->setObjectName(QStringLiteral("advise"));
    m_advise->setGeometry(40, 20, 311, 41);
    // The sheet's button font would not fit the advice into its 311 pixels.
    m_advise->setStyleSheet(QStringLiteral("color: black; font-size: 14px; background: transparent; border: none;"));
    // The advice is a button used as a label; disabled, it takes no clicks.
    m_advise->setEnabled(false);
    m_advise->setCheckable(false);
    m_advise->setAutoRepeat(false);

    // Slots run in the order they were connected, so the dialog closes first and modeChosen
    // follows. The object is still alive then, because delete-on-close does not destroy it inside
    // close().
    connect(m_zoom, &QPushButton::clicked, this, &QDialog::close);
    connect(m_normal, &QPushButton::clicked, this, &QDialog::close);
    connect(m_zoom, &QPushButton::clicked, this, [this] { emit modeChosen(true); });
    connect(m_normal, &QPushButton::clicked, this, [this] { emit modeChosen(false); });
}

FastenUploadDialog::~FastenUploadDialog() = default;
