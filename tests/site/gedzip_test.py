"""GEDZIP archives published by tools/site/make-site.sh: a good archive becomes data/NAME.GED and
images/NAME/, a hostile one is refused with a message and nothing of it is written."""

import os
import shutil
import subprocess
import tempfile
import unittest
import zipfile

import site_server

MAKE_SITE = os.path.join(site_server.source_dir(), "tools", "site", "make-site.sh")
SAMPLES = os.path.join(site_server.source_dir(), "tests", "data", "gedcom7")
GEDCOM = b"\xef\xbb\xbf0 HEAD\n1 GEDC\n2 VERS 7.0\n0 @I1@ INDI\n1 NAME Ann /Lee/\n0 TRLR\n"


def write_archive(path, members):
    """members: (name, bytes) or (name, bytes, unix mode) in order; duplicates are kept."""
    with zipfile.ZipFile(path, "w") as archive:
        for member in members:
            info = zipfile.ZipInfo(member[0])
            info.create_system = 3
            info.external_attr = (member[2] if len(member) > 2 else 0o100644) << 16
            archive.writestr(info, member[1])


class GedzipSite(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="gedzip-test-")
        self.data = os.path.join(self.top, "data")
        self.site = os.path.join(self.top, "site")
        os.mkdir(self.data)

    def tearDown(self):
        shutil.rmtree(self.top)

    def make_site(self):
        return subprocess.run(["sh", MAKE_SITE, "--data", self.data, site_server.build_dir(),
                               self.site], capture_output=True, text=True, timeout=120)

    def test_archive_becomes_database_and_images(self):
        write_archive(os.path.join(self.data, "Family.gdz"),
                      [("gedcom.ged", GEDCOM), ("media/", b"", 0o040755),
                       ("media/photo 1.jpg", b"jpeg"), ("scan.png", b"png")])
        shutil.copy(os.path.join(SAMPLES, "minimal70.gdz"), self.data)
        result = self.make_site()
        self.assertEqual(result.returncode, 0, result.stderr)
        data = os.path.join(self.site, "cgi-bin", "data")
        with open(os.path.join(data, "family.GED"), "rb") as ged:
            self.assertEqual(ged.read(), GEDCOM)
        images = os.path.join(self.site, "images", "family")
        with open(os.path.join(images, "media", "photo 1.jpg"), "rb") as photo:
            self.assertEqual(photo.read(), b"jpeg")
        self.assertTrue(os.path.isfile(os.path.join(images, "scan.png")))
        self.assertFalse(os.path.exists(os.path.join(images, "gedcom.ged")))
        with zipfile.ZipFile(os.path.join(SAMPLES, "minimal70.gdz")) as sample:
            with open(os.path.join(data, "minimal70.GED"), "rb") as ged:
                self.assertEqual(ged.read(), sample.read("gedcom.ged"))
        self.assertEqual([name for name in os.listdir(self.site) if name.startswith(".gedzip")],
                         [])

    def test_hostile_archives_are_refused_and_nothing_is_written(self):
        cases = {
            "parent": ([("gedcom.ged", GEDCOM), ("../evil.txt", b"x")], "outside the folder"),
            "deep": ([("gedcom.ged", GEDCOM), ("media/../../evil.txt", b"x")],
                     "outside the folder"),
            "absolute": ([("gedcom.ged", GEDCOM), ("/tmp/evil.txt", b"x")], "outside the folder"),
            "backslash": ([("gedcom.ged", GEDCOM), ("..\\evil.txt", b"x")], "outside the folder"),
            "link": ([("gedcom.ged", GEDCOM), ("passwd", b"/etc/passwd", 0o120777)],
                     "a link"),
            "second": ([("gedcom.ged", GEDCOM), ("gedcom.ged", b"0 HEAD\n0 TRLR\n")],
                       "2 members named gedcom.ged"),
            "none": ([("family.ged", GEDCOM)], "0 members named gedcom.ged"),
        }
        for name, (members, reason) in cases.items():
            with self.subTest(name):
                shutil.rmtree(self.data)
                shutil.rmtree(self.site, ignore_errors=True)
                os.mkdir(self.data)
                write_archive(os.path.join(self.data, name + ".gdz"), members)
                result = self.make_site()
                self.assertEqual(result.returncode, 1)
                self.assertIn("refusing the GEDZIP archive", result.stderr)
                self.assertIn(name + ".gdz", result.stderr)
                self.assertIn(reason, result.stderr)
                self.assertIn("nothing of it was written", result.stderr)
                self.assertFalse(os.path.exists(self.site), "the site was begun")
                self.assertFalse(os.path.exists(os.path.join(self.top, "evil.txt")))
                self.assertFalse(os.path.exists("/tmp/evil.txt"))
        shutil.rmtree(self.data)
        os.mkdir(self.data)
        with open(os.path.join(self.data, "broken.gdz"), "wb") as broken:
            broken.write(b"not a zip")
        result = self.make_site()
        self.assertEqual(result.returncode, 1)
        self.assertIn("not a readable zip archive", result.stderr)


if __name__ == "__main__":
    unittest.main()
