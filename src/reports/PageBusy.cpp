/*
 * Claims a flag for its lifetime; only the guard that set it clears it.
 */
#include "reports/PageBusy.h"

PageBusy::PageBusy(QObject* page, bool& flag)
    : m_page(page)
    , m_flag(flag)
    , m_acquired(!flag)
{
    if (m_acquired)
        m_flag = true;
}

PageBusy::~PageBusy()
{
    if (m_acquired && m_page)
        m_flag = false;
}
