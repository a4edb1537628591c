<?php
// Tables of crashlog.php: one row per crash report.

return [
    "CREATE TABLE crash_reports (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        account_id INTEGER NOT NULL,
        subchid TEXT NOT NULL,             -- the sub-channel of the game that crashed
        versioncode TEXT NOT NULL,
        model TEXT NOT NULL,               -- phone model
        type TEXT NOT NULL,                -- \"0\" Java, \"1\" Native, else other
        name TEXT NOT NULL,                -- the crash point
        msg TEXT NOT NULL,
        times INTEGER NOT NULL DEFAULT 1,  -- how often this report was seen
        day TEXT NOT NULL,                 -- yyyy-MM-dd
        at TEXT NOT NULL DEFAULT '00:00:00',
        log TEXT NOT NULL DEFAULT ''       -- the log the SDK sent; served by \"crashdetail\"
     );
     CREATE INDEX crash_reports_day ON crash_reports (account_id, day);",
];
