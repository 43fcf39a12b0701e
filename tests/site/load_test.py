"""Tolvar through a real lighttpd under load while its database is published anew.

A few clients (wrk, with the load benchmark's script bench/web/load.lua, which checks that every
response is the complete page of the person asked for) ask for person pages, ancestor lists and
the page of everyone for a few seconds, while the database file is replaced several times, each
time as a whole: another version of it (the same identifiers, other people) or Ordwin's sorting
of a copy, written beside it and renamed into place. No response may fail or show anything but
the requested person under one of the names the versions give them, and the record index must
end current. bench/web/load.sh runs the same at full size.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import site_server
from site_server import SiteServer


def page_names(ged_path):
    """Identifier -> the first NAME of each individual as the pages' titles write it: slashes
    taken out, blanks folded, and "&", "<", ">" and '"' as character references."""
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
                text = " ".join(parts[2].replace("/", " ").split())
                for plain, reference in (("&", "&amp;"), ("<", "&lt;"), (">", "&gt;"),
                                         ('"', "&quot;")):
                    text = text.replace(plain, reference)
                names[current] = text
    return names


class LoadWhileReplaced(unittest.TestCase):
    PEOPLE = 3000
    CLIENTS = 4
    SECONDS = 8
    REPLACEMENTS = 4

    def setUp(self):
        self.build = site_server.build_dir()
        self.scratch = tempfile.mkdtemp(prefix="tolvar-load-")
        self.addCleanup(shutil.rmtree, self.scratch, True)

    def generate(self, name, seed):
        path = os.path.join(self.scratch, name)
        subprocess.run([os.path.join(self.build, "tools", "gedgen", "gedgen"), str(self.PEOPLE),
                        "--seed", str(seed), "-o", path], check=True, stdout=subprocess.DEVNULL)
        return path

    def test_every_response_is_its_person_of_the_old_or_new_file_and_the_index_ends_current(self):
        wrk = shutil.which("wrk")
        if wrk is None:
            self.fail("wrk is missing: TEST_DEPS=1 tools/ensure-deps.sh installs it")
        version_a = self.generate("a.ged", 17)
        version_b = self.generate("b.ged", 18)
        names_a, names_b = page_names(version_a), page_names(version_b)
        people = sorted(set(names_a) & set(names_b))
        self.assertGreaterEqual(len(people), self.PEOPLE)
        # The versions really differ: a page of the wrong version would be told apart.
        self.assertGreater(sum(names_a[p] != names_b[p] for p in people), self.PEOPLE // 2)
        names_file = os.path.join(self.scratch, "names.tsv")
        with open(names_file, "w", encoding="utf-8") as out:
            for person in people:
                out.write("%s\t%s\t%s\n" % (person, names_a[person], names_b[person]))
        initial = os.path.join(self.scratch, "initial")
        os.mkdir(initial)
        shutil.copy(version_a, os.path.join(initial, "load.ged"))
        work = os.path.join(self.scratch, "work")
        os.mkdir(work)
        ordwin = os.path.join(self.build, "src", "sorter", "Ordwin")

        with SiteServer(["--data", initial]) as server:
            data = server.path("cgi-bin", "data")
            live = os.path.join(data, "load.ged")
            self.assertEqual(server.get("/cgi-bin/tolvar.cmd?D=load&P=I1").status, 200)
            replaced = []

            def replace():
                # Spread over the first 70 % of the load, so that requests follow the last one.
                # Ordwin sorts a copy of the file in place while the load runs; its result is
                # renamed into place when its turn comes.
                began = time.monotonic()
                version = "a"
                for i in range(1, self.REPLACEMENTS + 1):
                    if i % 2:
                        version = "b" if version == "a" else "a"
                        beside = os.path.join(data, ".load.ged.new")
                        shutil.copy(version_b if version == "b" else version_a, beside)
                    else:
                        beside = os.path.join(work, "load.ged")
                        shutil.copy(live, beside)
                        subprocess.run([ordwin, "load.ged"], cwd=work, check=True,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    due = began + i * 0.7 * self.SECONDS / self.REPLACEMENTS
                    time.sleep(max(0.0, due - time.monotonic()))
                    os.rename(beside, live)
                    replaced.append(version)

            replacer = threading.Thread(target=replace)
            env = dict(os.environ, LOAD_NAMES=names_file, LOAD_TOTAL=str(self.PEOPLE),
                       LOAD_DB="load", LOAD_MIX="person:60,ancestors:35,everyone:5")
            replacer.start()
            run = subprocess.run(
                [wrk, "-t", str(self.CLIENTS), "-c", str(self.CLIENTS), "-d",
                 "%ds" % self.SECONDS, "--timeout", "60s", "-s",
                 os.path.join(site_server.source_dir(), "bench", "web", "load.lua"),
                 server.url("/")],
                env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            replacer.join()
            sys.stderr.write(run.stdout)
            report = run.stdout + server.server_log()[-3000:]
            self.assertEqual(len(replaced), self.REPLACEMENTS)
            self.assertEqual(run.returncode, 0, report)
            self.assertIn("failed responses:    0 ", run.stdout, report)
            self.assertIn("wrong responses:     0\n", run.stdout, report)
            answered = int(run.stdout.split("requests:", 1)[1].split()[0])
            self.assertGreaterEqual(answered, 4 * self.REPLACEMENTS, report)

            # The index ends current. When the last replacement came after the last request
            # that reached the database, the index in place is still the previous file's: the
            # next request must see that and build the index of the file in place, with its
            # time; the request after that uses it as it is. Both pages must show the person as
            # the file in place has them (people whose names differ between the versions, so
            # that an index of the other version would show).
            index = os.path.join(data, "load.IDX")
            expected = names_a if replaced[-1] == "a" else names_b
            differing = [p for p in people if names_a[p] != names_b[p]]
            for turn, person in enumerate(differing[:2]):
                page = server.get("/cgi-bin/tolvar.cmd?D=load&P=" + person)
                self.assertEqual(page.status, 200)
                self.assertIn("<title>\r\n" + expected[person], page.text)
                self.assertEqual(os.stat(index).st_mtime_ns, os.stat(live).st_mtime_ns)
                self.assertEqual([n for n in os.listdir(data) if n.startswith("load.IDX.")], [])
                if turn == 0:
                    inode = os.stat(index).st_ino
                else:
                    self.assertEqual(os.stat(index).st_ino, inode)
            self.assertEqual(server.sanitizer_reports(), [], server.server_log()[-4000:])


if __name__ == "__main__":
    unittest.main(verbosity=2)
