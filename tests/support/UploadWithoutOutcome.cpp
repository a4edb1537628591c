/*
 * Swaps the upload workers for a counter while an object lives, then restores them.
 */
#include "support/UploadWithoutOutcome.h"

#include "foundation/transfer/UploadThread.h"

UploadWithoutOutcome::UploadWithoutOutcome()
{
    UploadThread::setWorkersForTesting([count = m_count] { ++*count; });
}

UploadWithoutOutcome::~UploadWithoutOutcome()
{
    UploadThread::setWorkersForTesting({});
}
