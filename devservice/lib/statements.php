<?php
// The statements that devservice/admin "sql" and "sql-batch" run, shared with
// the server's /__devservice/admin, which runs them for the test fixture
// without a process each.

declare(strict_types=1);

require_once __DIR__ . '/state.php';

// The rows of a SELECT, or ['changes' => n].
function statement_answer(PDOStatement $statement)
{
    return $statement->columnCount() > 0 ? $statement->fetchAll() : ['changes' => $statement->rowCount()];
}

function run_statement(string $sql, array $params)
{
    $statement = db()->prepare($sql);
    $statement->execute(array_values($params));
    return statement_answer($statement);
}

// [{"sql", "params"}, ...] in one transaction: all or none take effect. The
// answer of run_statement() for each.
function run_statement_batch($batch): array
{
    if (!is_array($batch) || !array_is_list($batch)) {
        throw new InvalidArgumentException('a batch is a JSON list of {"sql": "...", "params": [...]}');
    }
    $db = db();
    $db->exec('BEGIN IMMEDIATE');
    try {
        $answers = [];
        foreach ($batch as $step) {
            $params = $step['params'] ?? [];
            if (!is_string($step['sql'] ?? null) || !is_array($params)) {
                throw new InvalidArgumentException('every statement needs "sql" (a text) and "params" (a list)');
            }
            $statement = $db->prepare($step['sql']);
            $statement->execute(array_values($params));
            $answers[] = statement_answer($statement);
        }
        $db->exec('COMMIT');
    } catch (Throwable $e) {
        $db->exec('ROLLBACK');
        throw $e;
    }
    return $answers;
}
