// The official document client (REST, emulator host from FIRESTORE_EMULATOR_HOST)
// reads a task document our client wrote and checks every field and type, or
// writes one as our client does (title and notes sealed with the recovery code).
// Usage: task-document.mjs read|write <ID token> <uid> <task id> <recovery code>
import { Firestore, Timestamp } from '@google-cloud/firestore';
import { createCipheriv, createHash, randomBytes } from 'node:crypto';
import { OAuth2Client } from 'google-auth-library';

const [mode, token, uid, id, code] = process.argv.slice(2);
// The emulator asks for the user's ID token, as a deployment's rules would:
// it goes out as the bearer token in place of the emulator's "owner".
const authClient = new OAuth2Client();
authClient.setCredentials({ access_token: token, expiry_date: Date.now() + 3600 * 1000 });
const db = new Firestore({
  projectId: process.env.GCLOUD_PROJECT,
  preferRest: true,
  authClient,
  customHeaders: { Authorization: `Bearer ${token}` },
});

function seal(text) {
  const key = createHash('sha256').update(code, 'utf8').digest();
  const nonce = randomBytes(12);
  const cipher = createCipheriv('aes-256-gcm', key, nonce);
  const body = Buffer.concat([cipher.update(text, 'utf8'), cipher.final()]);
  return Buffer.concat([nonce, body, cipher.getAuthTag()]).toString('base64');
}

try {
  const ref = db.collection('tasks').doc(id);
  if (mode === 'read') {
    const snapshot = await ref.get();
    const data = snapshot.data() ?? {};
    const problems = [];
    const expect = (key, test, what) => { if (!test(data[key])) problems.push(`${key}: expected ${what}`); };
    const text = (v) => typeof v === 'string';
    const bool = (v) => typeof v === 'boolean';
    const int = (v) => Number.isInteger(v);
    const time = (v) => v instanceof Timestamp;
    for (const key of ['beforeDoneProjectID', 'beforeDoneSectionID', 'id', 'notes', 'projectID', 'sectionID', 'title', 'userID'])
      expect(key, text, 'text');
    for (const key of ['done', 'endDateIncludesTime', 'hadChanges', 'isEncrypted', 'startDateIncludesTime'])
      expect(key, bool, 'a Boolean');
    for (const key of ['coins', 'index', 'priority']) expect(key, int, 'an integer');
    // Optional fields are left out when they hold nothing.
    expect('isRepeating', (v) => v === undefined || bool(v), 'absent or a Boolean');
    for (const key of ['deadline', 'reminder', 'completionDate']) expect(key, (v) => v === undefined || time(v), 'absent or a timestamp');
    for (const key of ['creationDate', 'startDate']) expect(key, time, 'a timestamp');
    expect('recurrence', (v) => v && text(v.type) && int(v.periodicity) && Array.isArray(v.days), 'a map');
    expect('userID', (v) => v === uid, 'the owner');
    expect('isEncrypted', (v) => v === true, 'true');
    expect('id', (v) => v === id, 'the document id');
    const own = await db.collection('tasks').where('userID', '==', uid).get();
    if (own.size !== 1) problems.push(`query: ${own.size} documents`);
    console.log(JSON.stringify({ ok: problems.length === 0, problems, exists: snapshot.exists,
                                 startMillis: data.startDate?.toMillis() }));
  } else {
    await ref.set({
      beforeDoneProjectID: 'inbox', beforeDoneSectionID: 'inbox', coins: 3,
      creationDate: Timestamp.fromMillis(Date.UTC(2026, 0, 2, 3, 4, 5, 678)),
      done: false, endDateIncludesTime: false, hadChanges: false, id, index: 7, isEncrypted: true,
      isRepeating: true, notes: seal('Notes from Node'), priority: 1, projectID: 'inbox',
      recurrence: { type: 'weekly', periodicity: 2, days: ['Monday'] },
      sectionID: 'inbox', startDateIncludesTime: true, title: seal('Title from Node'), userID: uid,
    });
    console.log(JSON.stringify({ ok: true }));
  }
} catch (error) {
  console.log(JSON.stringify({ ok: false, error: String(error?.message ?? error) }));
}
