"""The account's documents in the cloud emulator, reached as another of the user's computers reaches them:
signed in with the account's e-mail and password over the emulator's REST API."""
import json
import urllib.parse
import urllib.request

from harness.session import BOUND, Failure

PROJECT = "velbin-local"


class Account:
    def __init__(self, session, email, password):
        self.base = "http://%s" % session.emulator_host
        reply = self.call("POST", "/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=local",
                          {"email": email, "password": password, "returnSecureToken": True}, token=False)
        self.uid = reply["localId"]
        self.token = reply["idToken"]

    def call(self, method, path, body=None, token=True):
        request = urllib.request.Request(self.base + path, method=method,
                                         data=None if body is None else json.dumps(body).encode())
        request.add_header("Content-Type", "application/json")
        if token:
            request.add_header("Authorization", "Bearer " + self.token)
        try:
            with urllib.request.urlopen(request, timeout=BOUND) as reply:
                return json.loads(reply.read() or b"{}")
        except urllib.error.HTTPError as error:
            raise Failure("the emulator answered %s %s with %d: %s"
                          % (method, path, error.code, error.read().decode("utf-8", "replace")))

    def documents(self, collection):
        """The account's own documents of `collection`: (name, fields as plain values)."""
        query = {"structuredQuery": {
            "from": [{"collectionId": collection}],
            "where": {"fieldFilter": {"field": {"fieldPath": "userID"}, "op": "EQUAL",
                                      "value": {"stringValue": self.uid}}}}}
        rows = self.call("POST", "/v1/projects/%s/databases/(default)/documents:runQuery" % PROJECT, query)
        return [(row["document"]["name"], {k: plain(v) for k, v in row["document"].get("fields", {}).items()})
                for row in rows if "document" in row]

    def update(self, name, **fields):
        """Writes the given fields of one document, leaving its others as they are."""
        mask = "&".join("updateMask.fieldPaths=%s" % urllib.parse.quote(k) for k in fields)
        self.call("PATCH", "/v1/%s?%s" % (urllib.parse.quote(name, safe="/()"), mask),
                  {"fields": {k: value(v) for k, v in fields.items()}})


def value(v):
    if isinstance(v, bool):
        return {"booleanValue": v}
    if isinstance(v, int):
        return {"integerValue": str(v)}
    if v is None:
        return {"nullValue": None}
    return {"stringValue": str(v)}


def plain(v):
    if "integerValue" in v:
        return int(v["integerValue"])
    if "mapValue" in v:
        return {k: plain(x) for k, x in v["mapValue"].get("fields", {}).items()}
    if "arrayValue" in v:
        return [plain(x) for x in v["arrayValue"].get("values", [])]
    for kind in ("stringValue", "booleanValue", "doubleValue", "timestampValue"):
        if kind in v:
            return v[kind]
    return None
