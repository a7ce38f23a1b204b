// Signs up, or signs in, an e-mail account with the official JavaScript SDK against the
// emulator named by FIREBASE_AUTH_EMULATOR_HOST, and refreshes its token once.
// Usage: node auth-email-password.mjs signUp|signIn|wrongPassword EMAIL PASSWORD
// Prints one JSON line: {"uid":..,"email":..,"refreshed":true} or {"error":"auth/..."}.
import { initializeApp } from 'firebase/app';
import {
  connectAuthEmulator, createUserWithEmailAndPassword, getAuth, signInWithEmailAndPassword,
} from 'firebase/auth';

const [mode, email, password] = process.argv.slice(2);
const app = initializeApp({ apiKey: 'peer-check-key', projectId: process.env.GCLOUD_PROJECT ?? 'velbin-local' });
const auth = getAuth(app);
connectAuthEmulator(auth, `http://${process.env.FIREBASE_AUTH_EMULATOR_HOST}`, { disableWarnings: true });

try {
  const credential = mode === 'signUp'
    ? await createUserWithEmailAndPassword(auth, email, password)
    : await signInWithEmailAndPassword(auth, email, password);
  const before = await credential.user.getIdToken();
  const after = await credential.user.getIdToken(true);
  // Never print a token: only what it says.
  console.log(JSON.stringify({
    uid: credential.user.uid,
    email: credential.user.email,
    refreshed: after.length > 0 && after.split('.').length === 3 && before.split('.').length === 3,
    providers: credential.user.providerData.map((p) => p.providerId),
  }));
  process.exit(0);
} catch (error) {
  console.log(JSON.stringify({ error: error.code ?? String(error.message) }));
  process.exit(mode === 'wrongPassword' ? 0 : 1);
}
