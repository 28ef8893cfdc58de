// The bills stored per store in an embedded database, read with the sqlite3 tool in read-only
// mode: store handle (lower case) -> { bills, settled }. A settled bill is no longer active.
import { execFileSync } from 'node:child_process';

export function storedBills(databasePath) {
  const sql = `SELECT lower(json_extract(s.data, '$.userName')) AS handle, count(b.id) AS bills,
                      coalesce(sum(json_extract(b.data, '$.active') = 0), 0) AS settled
               FROM documents s LEFT JOIN documents b ON b.collection = 'bills' AND b.store = s.id
               WHERE s.collection = 'stores' GROUP BY s.id`;
  const out = execFileSync('sqlite3', ['-readonly', '-json', databasePath, sql], { encoding: 'utf8' });
  const byHandle = new Map();
  for (const row of out.trim() ? JSON.parse(out) : []) byHandle.set(row.handle, { bills: row.bills, settled: row.settled });
  return byHandle;
}
