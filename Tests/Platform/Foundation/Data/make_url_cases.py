#!/usr/bin/env python3
"""Writes url_cases.json: URL texts and what Python's urllib.parse makes of them.

Run once; the output is committed. Acceptance follows the documented rule (the RFC 3986 character set,
well-formed escapes, brackets only around an IP-literal host, a port of at most 65535); the parts of an
accepted text come from urllib.parse.
"""
import json
import posixpath
import re
from urllib.parse import quote, unquote_to_bytes, urljoin, urlsplit

TEXTS = [
    "http://example.com/a/b?x=1&y=2#frag",
    "https://user:pw@Example.COM:8443/p%20q/r.tar.gz?q=%E2%9C%93&empty=&flag#f%20g",
    "http://xn--bcher-kva.de/stra%C3%9Fe",
    "http://b\u00fccher.de/",
    "http://[::1]:8080/x",
    "http://example.com",
    "http://example.com/dir/",
    "file:///tmp/a%20b/c%23d.txt",
    "file:///tmp/dir/",
    "mailto:someone@example.com",
    "quoril:///s/abc?sc=1#key",
    "quoril://a/items/X",
    "relative/path.txt",
    "/absolute/only",
    "?q=1",
    "#frag",
    "http://a/b%2Fc",
    "http://a/%FF/x",
    "http://a:/x",
    "http://a:99999/",
    "http://a b/",
    "",
    " http://a/",
    "http://a/%zz",
    "http://a/b c",
    "http://a/[x]",
    "http://a/?q=a+b&r=%2B",
    "http://a/.hidden",
    "http://a/file.",
    "HTTP://EXAMPLE.com/X",
    "http://a/?&&x",
    "http://a?",
    "http://%41b.com/",
    "https://www.figma.com/design/abc/Name?node-id=1-2&t=x",
    "https://team.slack.com/archives/C123/p1700000000",
    "http://a/\u00e9",
    "http://a/#x#y",
]

BASE = "http://a/b/c/d;p?q"
REFERENCES = ["g", "./g", "g/", "/g", "//g", "?y", "g?y", "#s", "g#s", "g?y#s", ";x", "g;x", ".", "./",
              "..", "../", "../g", "../..", "../../", "../../g", "../../../g", "/./g", "/../g", "g.", ".g",
              "g..", "..g", "./../g", "./g/.", "g/./h", "g/../h", "https://other/x"]

FILE_PATHS = [("/tmp/a b/c#d.txt", False), ("/tmp/100%/x?y", False), ("/tmp/\u00fcn\u00ef/\u00e7\u00f6d\u00e9", False),
              ("/", True), ("/tmp/dir", True), ("/a;b/c[1]", False), ("/tmp/with\ttab", False),
              ("/tmp/archive.tar.gz", False), ("/tmp/.profile", False), ("/x/y/", True)]

ALLOWED = re.compile(r"^[A-Za-z0-9\-._~:/?#\[\]@!$&'()*+,;=%]*$")
PATH_SAFE = "/!$&'()*+,:=@"
QUERY_SAFE = "!$'()*,/:;?@"


def decoded_or_written(text):
    try:
        return unquote_to_bytes(text).decode("utf-8")
    except UnicodeDecodeError:
        return text


def accepted(text):
    if not text or not ALLOWED.match(text) or text.count("#") > 1 or re.search(r"%(?![0-9A-Fa-f]{2})", text):
        return False
    parts = urlsplit(text)
    host_part = parts.netloc.rpartition("@")[2]
    if "[" in text.replace(host_part, "", 1) or "]" in text.replace(host_part, "", 1):
        return False
    try:
        parts.port
    except ValueError:
        return False
    return True


def path_facts(path):
    if len(path) > 1 and path.endswith("/"):
        path = path[:-1]
    components = (["/"] if path.startswith("/") else []) + [s for s in path.split("/") if s]
    last = components[-1] if components else ""
    extension = posixpath.splitext(last)[1][1:] if last != "/" else ""
    return path, components, last, extension


def url_case(text):
    if not accepted(text):
        return {"text": text, "accepted": False}
    parts = urlsplit(text, allow_fragments=True)
    scheme_match = re.match(r"^([A-Za-z][A-Za-z0-9+.\-]*):", text)
    has_authority = "//" in text and text.split("?")[0].split("#")[0].startswith((scheme_match.group(0) if scheme_match else "") + "//")
    host = None
    if has_authority:
        host = parts.netloc.rpartition("@")[2]
        host = host[1:host.index("]")] if host.startswith("[") else decoded_or_written(host.partition(":")[0])
    path, components, last, extension = path_facts(decoded_or_written(parts.path))
    query = text.split("#", 1)[0].split("?", 1)[1] if "?" in text.split("#", 1)[0] else None
    items = None
    if query is not None:
        items = []
        for piece in (query.split("&") if query else []):
            name, equals, value = piece.partition("=")
            items.append([decoded_or_written(name), decoded_or_written(value) if equals else None])
    return {
        "text": text, "accepted": True,
        "scheme": scheme_match.group(1) if scheme_match else None,
        "host": host,
        "port": parts.port,
        "path": path, "pathComponents": components, "lastPathComponent": last, "pathExtension": extension,
        "query": query,
        "fragment": text.split("#", 1)[1] if "#" in text else None,
        "queryItems": items,
    }


def file_case(path, is_directory):
    url = "file://" + quote(path, safe=PATH_SAFE)
    if is_directory and not url.endswith("/"):
        url += "/"
    decoded, components, last, extension = path_facts(path)
    return {"path": path, "isDirectory": is_directory, "absoluteString": url, "decodedPath": decoded,
            "pathComponents": components, "lastPathComponent": last, "pathExtension": extension}


ITEMS = [["a b", "c&d=e"], ["plus", "1+1"], ["empty", ""], ["none", None], ["\u00fc", "\u2713"],
         ["slash", "a/b?c"], ["hash", "x#y"], ["pct", "100%"]]


def main():
    items_query = "&".join(quote(n, safe=QUERY_SAFE) + ("" if v is None else "=" + quote(v, safe=QUERY_SAFE))
                           for n, v in ITEMS)
    cases = {
        "urls": [url_case(t) for t in TEXTS],
        "resolution": {"base": BASE, "cases": [[r, urljoin(BASE, r)] for r in REFERENCES]},
        "files": [file_case(p, d) for p, d in FILE_PATHS],
        "queryItems": {"items": ITEMS, "url": "http://a/p?" + items_query},
    }
    with open("url_cases.json", "w", encoding="utf-8") as out:
        json.dump(cases, out, ensure_ascii=False, indent=1)
        out.write("\n")


main()
