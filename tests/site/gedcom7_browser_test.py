"""GEDCOM 7 samples in a real browser: the pages of maximal70-tree2.ged and remarriage1.ged
through lighttpd, read by headless chromium as UTF-8, and the static page of one of them."""

import os
import unittest

import site_server
from browser import SiteInBrowser
from server_test import EN

SAMPLES = os.path.join(site_server.source_dir(), "tests", "data", "gedcom7")


class Gedcom7InBrowser(SiteInBrowser):
    DATA_FILES = [(os.path.join(SAMPLES, name + ".ged"), name.replace("-", "") + ".ged")
                  for name in ("maximal70-tree2", "remarriage1")]

    def open(self, target, screenshot):
        self.driver.get(self.server.url(target))
        self.assertEqual(self.driver.execute_script("return document.characterSet"), "UTF-8")
        self.browser.screenshot(screenshot)
        text = self.browser.visible_text()
        self.assertNotIn("VOID", text)
        self.assertNotIn("@@", text)
        return text

    def test_maximal_person_and_family(self):
        text = self.open("/cgi-bin/tolvar.cmd?D=maximal70tree2&P=I1", "gedcom7-maximal-i1")
        for expected in ['Lt. Cmndr. Joseph "John" de Allen jr.', "Maiden Name",
                         EN["Person.Unknown"]]:
            self.assertIn(expected, text)
        text = self.open("/cgi-bin/tolvar.cmd?D=maximal70tree2&P=I3", "gedcom7-maximal-i3")
        self.assertIn(EN["Person.Sex.X"], text)
        text = self.open("/cgi-bin/tolvar.cmd?D=maximal70tree2&P=I4", "gedcom7-maximal-i4")
        self.assertIn(EN["Person.Sex.U"], text)

    def test_remarriage(self):
        text = self.open("/cgi-bin/tolvar.cmd?D=remarriage1&P=I1", "gedcom7-remarriage-i1")
        for expected in ["John Q Public", "Jane Doe", "Mary Roe", "1 April 1911", "2 May 1912",
                         "3 June 1913"]:
            self.assertIn(expected, text)
        self.open("/cgi-bin/tolvar.cmd?D=remarriage1&V=E%2B", "gedcom7-remarriage-everyone")

    def test_pages_fit_a_desktop_and_a_phone(self):
        self.check_pages_on_every_screen([
            ("gedcom7-maximal-person", "/cgi-bin/tolvar.cmd?D=maximal70tree2&P=I1"),
            ("gedcom7-remarriage-person", "/cgi-bin/tolvar.cmd?D=remarriage1&P=I1"),
            ("gedcom7-maximal-static", "/maximal70tree2.html"),
        ])

    def test_static_page(self):
        text = self.open("/maximal70tree2.html", "gedcom7-maximal-static")
        self.assertIn("Maiden Name", text)


if __name__ == "__main__":
    unittest.main()
