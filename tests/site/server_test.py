"""Tolvar through a real lighttpd: status, headers and pages of the sample family, the first
requests on a database without index arriving all at once, and hostile requests."""

import datetime
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
import urllib.parse
from email.utils import parsedate_to_datetime

import site_server
from site_server import SiteServer

EXAMPLES = os.path.join(site_server.source_dir(), "examples")
HTTP_DATE = re.compile(r"^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|"
                       r"Sep|Oct|Nov|Dec) \d{4} \d\d:\d\d:\d\d GMT$")


def language_texts(code):
    """The texts of one shipped language file, by key."""
    texts = {}
    path = os.path.join(site_server.source_dir(), "lang", "Tolvar.%s.lng" % code)
    with open(path, encoding="utf-8") as lng:
        for line in lng:
            line = line.rstrip("\r\n")
            if not line or line.startswith("#"):
                continue
            key, _, text = line.partition(" ")
            text = text.strip()
            if len(text) >= 2 and text[0] == '"' and text[-1] == '"':
                text = text[1:-1]
            texts[key] = text
    return texts


EN = language_texts("EN")
DE = language_texts("DE")
NL = language_texts("NL")


def database_files(data):
    """The files of data/ apart from the listing of its names, which Tolvar keeps there."""
    return sorted(os.listdir(data))


def display_names(ged_path):
    """Identifier -> the first NAME of each individual, slashes removed as the pages show it."""
    names, current = {}, None
    with open(ged_path, encoding="utf-8", errors="replace") as ged:
        for line in ged:
            parts = line.rstrip("\r\n").split(" ", 2)
            if parts[0] == "0":
                current = None
                if len(parts) == 3 and parts[2].startswith("INDI") and parts[1].startswith("@"):
                    current = parts[1].strip("@")
            elif current and parts[0] == "1" and len(parts) == 3 and parts[1] == "NAME" \
                    and current not in names:
                names[current] = " ".join(parts[2].replace("/", " ").split())
    return names


def title_of(body):
    """The page's title, without the line break the frame writes in front of it."""
    match = re.search(r"<title>(.*?)</title>", body, re.S)
    return match.group(1).strip() if match else None


class PageChecks(unittest.TestCase):
    def assertCompletePage(self, response, context="", status=200):
        """A whole response of Tolvar: the status (200 unless told), its three header lines, one
        HTML page to its end."""
        self.assertEqual(response.status, status, context)
        self.assertEqual(response.headers.get("cache-control"),
                         "max-age=3600, must-revalidate", context)
        self.assertRegex(response.headers.get("last-modified", ""), HTTP_DATE, context)
        self.assertTrue(response.headers.get("content-type", "").startswith(
            "text/html; charset="), context)
        self.assertTrue(response.body.startswith(b"<html><head><title>"),
                        context + ": " + repr(response.body[:80]))
        self.assertTrue(response.body.endswith(b"</body></html>\r\n"),
                        context + ": " + repr(response.body[-80:]))

    def assertNoSanitizerReports(self, server):
        self.assertEqual(server.sanitizer_reports(), [], server.server_log()[-4000:])


class SampleFamilySite(PageChecks):
    """The sample family with the example templates and pictures, served once for all cases."""

    @classmethod
    def setUpClass(cls):
        # lighttpd takes request headers up to 64 KiB when allowed (8 KiB by default).
        cls.server = SiteServer(["--data", EXAMPLES,
                                 "--templates", os.path.join(EXAMPLES, "templates"),
                                 "--images", os.path.join(EXAMPLES, "images")],
                                extra_config="server.max-request-field-size := 262144\n")
        cls.server.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__(None, None, None)

    def test_person_page_headers_and_frame(self):
        response = self.server.get("/cgi-bin/tolvar.cmd?D=family&P=I1")
        self.assertCompletePage(response)
        self.assertEqual(response.headers["content-type"], "text/html; charset=UTF-8")
        # Last-Modified is the time the database file was last written.
        written = os.stat(self.server.path("cgi-bin", "data", "family.ged")).st_mtime
        served = parsedate_to_datetime(response.headers["last-modified"]).timestamp()
        self.assertLessEqual(abs(served - written), 2)
        body = response.text
        self.assertEqual(title_of(body), "Thomas Ashworth&nbsp;&nbsp;1915 - 1989")
        # Every line ends in CR LF.
        self.assertNotRegex(body, r"[^\r]\n")
        # The site's header and footer templates, with their escapes expanded.
        self.assertIn("by version 2.1 of the program", body)
        self.assertNotIn("%v", body)
        self.assertNotIn("%d", body)
        self.assertLess(body.index('id="demo-header"'), body.index("<h2>Thomas Ashworth"))
        self.assertLess(body.index("<h2>Thomas Ashworth"), body.index('id="demo-footer"'))
        # The view buttons ask for tolvar.cmd beside the page.
        self.assertIn('<form method="get" action="tolvar.cmd">', body)
        self.assertNoSanitizerReports(self.server)

    def test_pages_by_view_and_language(self):
        cases = [  # query, Accept-Language, start of the title, text the page must hold
            ("D=family&P=I1&V=A", None,
             EN["Tolvar.ListingAncestors"].replace("%a", "Thomas Ashworth"),
             EN["Person.AncestorsDirect"]),
            ("D=family&P=I1&V=A+", None,
             EN["Tolvar.ListingAncestors"].replace("%a", "Thomas Ashworth"),
             EN["Person.NamesOnly"]),
            ("D=family&P=I3&V=D", None,
             EN["Tolvar.ListingDescendants"].replace("%a", "Heinrich Ashworth"),
             EN["Person.DirectDescendants"]),
            ("D=family&P=I3&V=D", "de",
             DE["Tolvar.ListingDescendants"].replace("%a", "Heinrich Ashworth"),
             DE["Person.DirectDescendants"]),
            ("D=family&V=E", None, EN["Tolvar.ListingAll"], "Marguerite Dubois"),
            ("D=family&V=G", None, EN["Tolvar.ListingAllAll"], "Jean MacLeod"),
            ("D=inlaws&P=I3", None, "Margaret Fairbairn", "Robert Fairbairn"),
            # The footer's date of today is written with the month in the page's language.
            ("D=family&V=E", "de-DE,de;q=0.9,en;q=0.5", DE["Tolvar.ListingAll"],
             DE["month.%d" % datetime.date.today().month]),
            ("D=FAMILY&P=i1", None, "Thomas Ashworth", "Heinrich Ashworth"),
            ("D=family&V=S", None, EN["Tolvar.ListingSurnames"], "N=van%20der%20Berg"),
            ("D=family&V=S&N=M%C3%BCller", None,
             EN["Tolvar.ListingSurname"].replace("%a", "Müller"), "Katharina Müller"),
            ("D=family&V=S&N=M%C3%BCller", "de", DE["Tolvar.ListingSurname"].replace("%a", "Müller"),
             DE["Person.Total"].replace("%1", "3")),
            ("D=family&V=F&N=van+der+Berg", None,
             EN["Tolvar.ListingSearch"].replace("%a", "van der Berg"), "Willem van der Berg"),
            ("D=family&V=F&N=m%C3%BCller", "nl", NL["Tolvar.ListingSearch"].replace("%a", "müller"),
             "Katharina Müller"),
            ("D=family&V=F&N=---", None, EN["Tolvar.ListingSurnames"], "N=van%20der%20Berg"),
        ]
        for query, language, title, expected in cases:
            with self.subTest(query=query, language=language):
                headers = {"Accept-Language": language} if language else {}
                response = self.server.get("/cgi-bin/tolvar.cmd?" + query, headers)
                self.assertCompletePage(response, query)
                self.assertTrue(title_of(response.text).startswith(title), query)
                self.assertIn(expected, response.text)

    def test_everyone_pages_name_each_person_of_their_databases(self):
        family = display_names(self.server.path("cgi-bin", "data", "family.ged"))
        inlaws = display_names(self.server.path("cgi-bin", "data", "inlaws.ged"))
        everyone = self.server.get("/cgi-bin/tolvar.cmd?D=family&V=E").text
        for name in family.values():
            self.assertIn(name, everyone)
        self.assertNotIn("Jean MacLeod", everyone)
        all_databases = self.server.get("/cgi-bin/tolvar.cmd?D=family&V=G").text
        for name in list(family.values()) + list(inlaws.values()):
            self.assertIn(name, all_databases)

    def test_missing_database_gets_the_error_page(self):
        response = self.server.get("/cgi-bin/tolvar.cmd?D=nosuch&P=I1")
        self.assertCompletePage(response, status=404)
        self.assertEqual(response.headers["content-type"], "text/html; charset=IBM850")
        self.assertEqual(response.headers["last-modified"], "Tue, 01 Jan 1980 00:00:00 GMT")
        self.assertIn("<h2>" + EN["Tolvar.RecordNotFound"] + "</h2>", response.text)
        no_query = self.server.get("/cgi-bin/tolvar.cmd")
        self.assertCompletePage(no_query, status=404)
        self.assertIn(EN["Tolvar.Nonexistent"], no_query.text)

    def curl_status(self, target, *options):
        """The status line and header lines curl gets for the target, and the body's size."""
        run = subprocess.run(["curl", "-s", "-D", "-", "-o", "/dev/null", "-w", "%{size_download}",
                              *options, self.server.url(target)],
                             capture_output=True, timeout=60, check=True)
        head, _, size = run.stdout.decode("latin-1").rpartition("\r\n\r\n")
        return head.split("\r\n"), int(size)

    def test_status_lines_of_every_kind_of_answer(self):
        database = self.server.path("cgi-bin", "data", "family.ged")
        cases = [  # target, curl options, status line
            ("/cgi-bin/tolvar.cmd?D=family&P=I1", [], "HTTP/1.1 200 OK"),
            ("/cgi-bin/tolvar.cmd?D=family&P=F1", [], "HTTP/1.1 200 OK"),
            ("/cgi-bin/tolvar.cmd?D=family&V=E", [], "HTTP/1.1 200 OK"),
            ("/cgi-bin/tolvar.cmd?D=family&V=S", [], "HTTP/1.1 200 OK"),
            ("/cgi-bin/tolvar.cmd?D=family&V=F&N=thomas", [], "HTTP/1.1 200 OK"),
            ("/cgi-bin/tolvar.cmd?D=family&V=F&N=", [], "HTTP/1.1 200 OK"),
            ("/cgi-bin/tolvar.cmd?D=family&P=I999", [], "HTTP/1.1 404 Not Found"),
            ("/cgi-bin/tolvar.cmd?D=family&P=I999&V=A", [], "HTTP/1.1 404 Not Found"),
            ("/cgi-bin/tolvar.cmd?D=nosuch&P=I1", [], "HTTP/1.1 404 Not Found"),
            # curl -z FILE sends the file's time as If-Modified-Since: the database itself is
            # as old as the page, so the page is not modified; an older date gets the page.
            ("/cgi-bin/tolvar.cmd?D=family&P=I1", ["-z", database], "HTTP/1.1 304 Not Modified"),
            ("/cgi-bin/tolvar.cmd?D=family&V=E", ["-z", database], "HTTP/1.1 304 Not Modified"),
            ("/cgi-bin/tolvar.cmd?D=family&P=I1", ["-z", "1 Jan 1990"], "HTTP/1.1 200 OK"),
            ("/cgi-bin/tolvar.cmd?D=family&P=I1",
             ["-H", "If-Modified-Since: no date at all"], "HTTP/1.1 200 OK"),
            ("/cgi-bin/tolvar.cmd?D=nosuch&P=I1", ["-z", database], "HTTP/1.1 404 Not Found"),
            ("/tolvar.css", [], "HTTP/1.1 200 OK"),
        ]
        for target, options, status in cases:
            with self.subTest(target=target, options=options):
                lines, size = self.curl_status(target, *options)
                self.assertEqual(lines[0], status, lines)
                if status.endswith("304 Not Modified"):
                    self.assertEqual(size, 0)
                    self.assertIn("Cache-Control: max-age=3600, must-revalidate", lines)
                    self.assertTrue(any(line.startswith("Last-Modified: ") for line in lines))
                elif "-z" not in options:  # curl itself drops a body older than -z asks
                    self.assertGreater(size, 0)
        self.assertNoSanitizerReports(self.server)

    def test_a_person_no_record_carries_gets_words_and_ways_on(self):
        response = self.server.get("/cgi-bin/tolvar.cmd?D=family&P=I999")
        self.assertCompletePage(response, status=404)
        body = response.text
        self.assertIn(EN["Tolvar.NoSuchRecord"].replace("%a", "I999"), body)
        self.assertIn('href="tolvar.cmd?D=family&V=S"', body)
        self.assertIn('href="tolvar.cmd?D=family&V=E"', body)
        # No form of the program's own (the demo's header has a search form of the site's).
        self.assertNotIn('<form method="get" action="tolvar.cmd">', body)
        # The site's templates frame it as every page.
        self.assertIn('id="demo-header"', body)
        self.assertIn('href="/tolvar.css"', body)

    def test_pictures_are_served_and_the_site_files_are_not(self):
        page = self.server.get("/cgi-bin/tolvar.cmd?D=family&P=I3").text
        self.assertIn('src="/images/portrait-i3.jpg"', page)
        picture = self.server.get("/images/portrait-i3.jpg")
        self.assertEqual(picture.status, 200)
        self.assertEqual(picture.headers["content-type"], "image/jpeg")
        with open(os.path.join(EXAMPLES, "images", "portrait-i3.jpg"), "rb") as original:
            self.assertEqual(picture.body, original.read())
        for private in ["/cgi-bin/data/family.ged", "/cgi-bin/Tolvar", "/cgi-bin/header",
                        "/cgi-bin/Tolvar.EN.lng", "/cgi-bin/", "/images/../cgi-bin/data/family.ged",
                        "/cgi-bin/tolvar.cmd/../data/family.ged", "/cgi-bin/dat%61/family.ged"]:
            with self.subTest(target=private):
                response = self.server.get(private)
                self.assertIn(response.status, (403, 404))
                self.assertNotIn(b"0 HEAD", response.body)

    def test_hostile_requests_get_complete_pages(self):
        cases = [  # query, Accept-Language bytes, text the page must hold (or not)
            ("D=family&P=I1&" + "x" * 60000, None, "<h2>Thomas Ashworth"),
            ("D=fam%ily&P=%", None, EN["Tolvar.RecordNotFound"]),
            ("D=family&P=%zz%4", None, None),
            ("D=family%&P=I1%%%", None, None),
            ("D=family&P=I1", b"de\x80\xff\xfe;q=\xc3, \xe9n;q=0.\xff", None),
            ("D=family&P=I1", b"\xff" * 3000, None),
            ("D=../../../../etc/passwd", None, EN["Tolvar.RecordNotFound"]),
            ("D=..%2F..%2Fcgi-bin%2Fdata%2Ffamily", None, EN["Tolvar.RecordNotFound"]),
            ("D=/etc/passwd", None, EN["Tolvar.RecordNotFound"]),
            ("D=data%2Ffamily", None, EN["Tolvar.RecordNotFound"]),
            ("D=..", None, EN["Tolvar.RecordNotFound"]),
            ("D=c:family", None, EN["Tolvar.RecordNotFound"]),
            ("D=fam*", None, EN["Tolvar.RecordNotFound"]),
            ("D=%3Cscript%3Ealert(1)&P=%22%3E%3Cscript%3E", None,
             "&lt;script&gt;alert(1)"),
        ]
        for query, language, expected in cases:
            with self.subTest(query=query[:60], language=language and language[:20]):
                request = b"GET /cgi-bin/tolvar.cmd?" + query.encode("latin-1") + \
                    b" HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                if language is not None:
                    request += b"Accept-Language: " + language + b"\r\n"
                response = self.server.get_raw(request + b"\r\n")
                # A database or person that is not there is answered "404 Not Found".
                self.assertCompletePage(response, query[:60],
                                        200 if expected == "<h2>Thomas Ashworth" or
                                        query.startswith("D=family&P=I1") else 404)
                if expected:
                    self.assertIn(expected, response.text)
                self.assertNotIn("<script>", response.text)
                self.assertNotIn("root:", response.text)
        self.assertNoSanitizerReports(self.server)

    def test_query_beyond_what_the_server_takes(self):
        # lighttpd refuses request headers beyond 64 KiB itself, so a 100 KB query string never
        # reaches the program through it: the server answers 431 and keeps serving.
        request = b"GET /cgi-bin/tolvar.cmd?D=family&P=I1&" + b"x" * 100000 + \
            b" HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"
        self.assertIn(self.server.get_raw(request).status, (400, 431))
        self.assertCompletePage(self.server.get("/cgi-bin/tolvar.cmd?D=family&P=I1"))
        # The script given such a query directly, as a server without that limit would.
        environment = dict(os.environ, GATEWAY_INTERFACE="CGI/1.1", REQUEST_METHOD="GET",
                           QUERY_STRING="D=family&P=I1&" + "x" * 100000,
                           HTTP_ACCEPT_LANGUAGE="en")
        run = subprocess.run([self.server.path("cgi-bin", "tolvar.cmd")], env=environment,
                             cwd="/", capture_output=True, timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr[-2000:])
        head, _, body = run.stdout.partition(b"\r\n\r\n")
        self.assertIn(b"Cache-Control: max-age=3600, must-revalidate", head)
        self.assertEqual(title_of(body.decode("utf-8")), "Thomas Ashworth&nbsp;&nbsp;1915 - 1989")
        self.assertTrue(body.endswith(b"</body></html>\r\n"))


class FirstRequestsWithoutIndex(PageChecks):
    """Fifty first requests on a database without index, each for another person, at once."""

    PEOPLE = 20000
    CLIENTS = 50

    def test_each_gets_its_person_and_one_complete_index_is_left(self):
        gedgen = os.path.join(site_server.build_dir(), "tools", "gedgen", "gedgen")
        scratch = tempfile.mkdtemp(prefix="tolvar-crowd-")
        try:
            source = os.path.join(scratch, "crowd.ged")
            subprocess.run([gedgen, str(self.PEOPLE), "--seed", "11", "-o", source],
                           check=True, stdout=subprocess.DEVNULL)
            names = display_names(source)
            self.assertGreaterEqual(len(names), self.PEOPLE)
            # The index that one lone build makes, for comparison.
            alone = os.path.join(scratch, "alone")
            os.mkdir(alone)
            shutil.copy2(source, os.path.join(alone, "crowd.ged"))
            subprocess.run([os.path.join(site_server.build_dir(), "tools", "gedlookup",
                                         "gedlookup"), alone, "crowd", "I1"],
                           check=True, stdout=subprocess.DEVNULL)
            expected_index = open(os.path.join(alone, "crowd.IDX"), "rb").read()

            with SiteServer(["--data", scratch]) as server:
                data = server.path("cgi-bin", "data")
                shutil.copy2(source, os.path.join(data, "crowd.ged"))  # same time as `alone`'s
                self.assertEqual(database_files(data), ["crowd.ged"])
                people = random.Random(5).sample(sorted(names), self.CLIENTS)
                start = threading.Barrier(self.CLIENTS)
                responses = {}

                def ask(person):
                    start.wait()
                    responses[person] = server.get(
                        "/cgi-bin/tolvar.cmd?D=crowd&P=" + person, timeout=240)

                threads = [threading.Thread(target=ask, args=(p,)) for p in people]
                for thread in threads:
                    thread.start()
                for thread in threads:
                    thread.join()
                self.assertEqual(len(responses), self.CLIENTS)
                for person in people:
                    with self.subTest(person=person):
                        self.assertCompletePage(responses[person], person)
                        title = title_of(responses[person].text) or ""
                        self.assertTrue(title.startswith(names[person]), (person, title))
                self.assertEqual(database_files(data), ["crowd.IDX", "crowd.ged"])
                with open(os.path.join(data, "crowd.IDX"), "rb") as index:
                    self.assertEqual(index.read(), expected_index)
                self.assertNoSanitizerReports(server)
        finally:
            shutil.rmtree(scratch, ignore_errors=True)

    def test_first_surname_and_search_requests_at_once_share_one_name_index(self):
        gedgen = os.path.join(site_server.build_dir(), "tools", "gedgen", "gedgen")
        scratch = tempfile.mkdtemp(prefix="tolvar-surnames-")
        try:
            source = os.path.join(scratch, "crowd.ged")
            subprocess.run([gedgen, "5000", "--seed", "12", "-o", source],
                           check=True, stdout=subprocess.DEVNULL)
            # The people of each surname, counted from the file itself, and the names.
            counts = {}
            names = []
            with open(source, encoding="utf-8") as ged:
                for line in ged:
                    if line.startswith("1 NAME ") and line.count("/") == 2:
                        surname = line.split("/")[1]
                        counts[surname] = counts.get(surname, 0) + 1
                        names.append(line[7:].rstrip("\n").upper().split("/"))
            surnames = random.Random(7).sample(sorted(counts), 8)
            # Searches for the start of a surname of ASCII letters: the people whose surname or
            # a given name begins so.
            words = [s[:4] for s in random.Random(8).sample(
                sorted(s for s in counts if s.isascii() and s.isalpha()), 4)]

            def found(word):
                word = word.upper()
                return sum(1 for given, surname, more in names
                           if surname.startswith(word)
                           or any(g.startswith(word) for g in (given + " " + more).split()))

            with SiteServer(["--data", scratch]) as server:
                data = server.path("cgi-bin", "data")
                self.assertEqual(database_files(data), ["crowd.ged"])
                responses = {}

                def ask(view, text):
                    start.wait()
                    responses[(view, text)] = server.get(
                        "/cgi-bin/tolvar.cmd?D=crowd&V=%s&N=%s" % (view, urllib.parse.quote(text)),
                        timeout=240)

                asked = [("S", s) for s in surnames] + [("F", w) for w in words]
                start = threading.Barrier(len(asked))
                threads = [threading.Thread(target=ask, args=a) for a in asked]
                for thread in threads:
                    thread.start()
                for thread in threads:
                    thread.join()
                for surname in surnames:
                    with self.subTest(surname=surname):
                        self.assertCompletePage(responses[("S", surname)], surname)
                        self.assertIn(EN["Person.Total"].replace("%1", str(counts[surname])),
                                      responses[("S", surname)].text)
                for word in words:
                    with self.subTest(search=word):
                        self.assertCompletePage(responses[("F", word)], word)
                        self.assertGreater(found(word), 0)
                        self.assertIn(EN["Person.Total"].replace("%1", str(found(word))),
                                      responses[("F", word)].text)
                self.assertEqual(database_files(data), ["crowd.IDX", "crowd.NDX", "crowd.ged"])
                self.assertNoSanitizerReports(server)
        finally:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    unittest.main(verbosity=2)
