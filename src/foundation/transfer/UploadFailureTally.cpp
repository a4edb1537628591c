#include "foundation/transfer/UploadFailureTally.h"

#include <QtGlobal>

bool UploadFailureTally::failed(bool gaveUp, int rows)
{
    // A failure that is not a give-up (a lost reply of the join, which the
    // next try mends) does not keep the give-up that follows it untold.
    const bool tell = (gaveUp && !m_gaveUpTold) || m_count >= 10 * qMax(rows, 1);
    if (tell) {
        m_countBeforeTold = m_count;
        m_gaveUpToldBeforeTold = m_gaveUpTold;
        m_count = 0;
        m_gaveUpTold = m_gaveUpTold || gaveUp;
    }
    ++m_count;
    return tell;
}

void UploadFailureTally::counted()
{
    ++m_count;
}

void UploadFailureTally::uploaded()
{
    m_count = 0;
    m_gaveUpTold = false;
}

void UploadFailureTally::untold()
{
    m_count = m_countBeforeTold + 1;
    m_gaveUpTold = m_gaveUpToldBeforeTold;
}
