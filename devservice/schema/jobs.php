<?php
// Tables of the server-side package jobs (lib/jobs.php): small packages,
// hardening, resource compression and the iOS jobs.

declare(strict_types=1);

return [
    // 1: the jobs, one per account, script and package MD5, and the outcomes
    // that tests (devservice/admin job) plan for them
    "CREATE TABLE jobs (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        account_id INTEGER NOT NULL,
        script TEXT NOT NULL,              -- the job script, \"sdktrial.php\"
        md5 TEXT NOT NULL,                 -- the package's MD5, the key of every request
        fileid INTEGER,                    -- uploads.fileid the job was saved from (NULL when seeded)
        source TEXT NOT NULL DEFAULT '',   -- the package below the state folder
        filename TEXT NOT NULL DEFAULT '', -- the package's name as uploaded
        pkgname TEXT NOT NULL DEFAULT '',
        vername TEXT NOT NULL DEFAULT '',
        vercode TEXT NOT NULL DEFAULT '',
        steps TEXT NOT NULL DEFAULT '[]',  -- JSON: the chain, e.g. [\"trial\",\"fasten\",\"hot\"]
        states TEXT NOT NULL DEFAULT '{}', -- JSON: step -> \"1\" running, \"2\" failed, \"3\" done (\"6\" fast mode)
        current INTEGER NOT NULL DEFAULT 0,-- the step that runs or ended last
        option TEXT NOT NULL DEFAULT '',   -- the steps ordered after the first (\"1\", \"2\", \"1+2\")
        note TEXT NOT NULL DEFAULT '',
        queries INTEGER NOT NULL DEFAULT 0,-- state queries answered in the running step
        step_started REAL NOT NULL DEFAULT 0,
        result TEXT NOT NULL DEFAULT '',   -- the latest result below the state folder
        result_md5 TEXT NOT NULL DEFAULT '',
        result_size INTEGER NOT NULL DEFAULT 0,
        resources TEXT NOT NULL DEFAULT '',-- the resources split out of a small package (a zip)
        respath TEXT NOT NULL DEFAULT '',  -- their path on the service (\"resPath\")
        chkvcode TEXT NOT NULL DEFAULT '1',-- \"0\": the small package was made by the system alone
        plan TEXT NOT NULL DEFAULT '{}',   -- JSON: the planned outcome (devservice/admin job)
        created TEXT NOT NULL,
        ended TEXT NOT NULL DEFAULT '',
        UNIQUE (account_id, script, md5)
     );
     CREATE TABLE job_plans (
        script TEXT NOT NULL,              -- a script or \"*\"
        md5 TEXT NOT NULL,                 -- a package MD5 or \"*\"
        plan TEXT NOT NULL,                -- JSON
        PRIMARY KEY (script, md5)
     );",
];
