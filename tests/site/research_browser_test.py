"""A real research file in a real browser: the shared sample willis.ged through lighttpd, read by
headless chromium as a visitor reads it. The person page of William Columbia Willis shows his
citations as marks that jump to the list of sources, a source's title leads to the source's own
page, a family has its page, and the static page lists every cited source once."""

import os
import unittest

import site_server
from browser import SiteInBrowser
from selenium.webdriver.common.by import By

SAMPLES = os.path.join(site_server.source_dir(), "..", "shared", "gedcom-samples")
WILLIS = os.path.join(SAMPLES, "willis.ged")


@unittest.skipUnless(os.path.exists(WILLIS), "no shared sample files")
class ResearchFileInBrowser(SiteInBrowser):
    DATA_FILES = [(WILLIS, "willis.ged")]

    def open(self, target, screenshot, raw=("SOUR @", "OBJE @", "CONC ", "Unnamed person")):
        self.driver.get(self.server.url(target))
        self.browser.screenshot(screenshot)
        text = self.browser.visible_text()
        # Nothing of the file's syntax is left for a visitor to decode.
        for syntax in raw:
            self.assertNotIn(syntax, text)
        return text

    def test_person_page_marks_lead_to_their_sources(self):
        text = self.open("/cgi-bin/tolvar.cmd?D=willis&P=I1125", "research-willis-i1125")
        self.assertIn("William Columbia Willis", text)
        self.assertIn("Employer: Michigan Coal Co.", text)
        self.assertIn("U.S., World War I Draft Registration Cards, 1917-1918", text)
        marks = self.driver.find_elements(By.CSS_SELECTOR, "a[href^='#source']")
        self.assertGreater(len(marks), 10)
        # Every mark has its entry on the page, and following one puts the entry in view.
        for mark in marks:
            target = mark.get_attribute("href").split("#", 1)[1]
            self.assertEqual(len(self.driver.find_elements(By.NAME, target)), 1, target)
        marks[0].click()
        entry = self.driver.find_element(By.NAME, marks[0].get_attribute("href").split("#")[1])
        self.assertTrue(self.driver.execute_script(
            "const r = arguments[0].getBoundingClientRect();"
            "return r.top >= 0 && r.top < window.innerHeight;", entry))

    def test_source_title_leads_to_the_source_page(self):
        self.driver.get(self.server.url("/cgi-bin/tolvar.cmd?D=willis&P=I1125"))
        title = "U.S., World War I Draft Registration Cards, 1917-1918"
        self.driver.find_element(By.LINK_TEXT, title).click()
        text = self.open(self.driver.current_url.split(str(self.server.port), 1)[1],
                         "research-willis-source")
        self.assertEqual(self.driver.find_element(By.TAG_NAME, "h2").text, title)
        self.assertIn("Author: Ancestry.com", text)
        self.assertIn("Repository:", text)

    def test_family_page(self):
        text = self.open("/cgi-bin/tolvar.cmd?D=willis&P=F539", "research-willis-family")
        self.assertIn("William Columbia Willis", text)
        self.assertIn("Mary Frances Bragg", text)
        self.assertIn("Married: 02 February 1904", text)
        self.assertIn("Anna Mae Willis", text)

    def test_pages_fit_a_desktop_and_a_phone(self):
        self.check_pages_on_every_screen([
            ("willis-person", "/cgi-bin/tolvar.cmd?D=willis&P=I1125"),
            ("willis-source", "/cgi-bin/tolvar.cmd?D=willis&P=S681"),
            ("willis-family", "/cgi-bin/tolvar.cmd?D=willis&P=F539"),
            ("willis-search", "/cgi-bin/tolvar.cmd?D=willis&V=F&N=william+willis"),
            ("willis-static", "/willis.html"),
        ])

    def test_static_page_lists_each_cited_source_once(self):
        # The static page shows the user's own tags (_FOOT …) raw, continuations and all.
        text = self.open("/willis.html", "research-willis-static", ("SOUR @", "OBJE @"))
        self.assertIn("William Columbia Willis", text)
        anchors = self.driver.find_elements(By.CSS_SELECTOR, "a[name^='source:']")
        names = [anchor.get_attribute("name") for anchor in anchors]
        # willis.ged cites 66 of its 67 source records.
        self.assertEqual(len(names), 66)
        self.assertEqual(len(names), len(set(names)))


if __name__ == "__main__":
    unittest.main()
