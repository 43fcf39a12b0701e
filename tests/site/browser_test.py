"""The published family tree in a real browser: Tolvar's pages through lighttpd, their view
buttons and links, and the static page that Vesmark writes for each database."""

import os
import unittest
from urllib.parse import parse_qs, urlparse

from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

import site_server
from browser import SiteInBrowser
from server_test import EN, display_names

EXAMPLES = os.path.join(site_server.source_dir(), "examples")


def query_of(url):
    return {key: values[0] for key, values in parse_qs(urlparse(url).query).items()}


class TolvarInBrowser(SiteInBrowser):
    """Person page, each view button, the names-only/complete buttons and the links."""

    @classmethod
    def site_arguments(cls):
        return ["--data", EXAMPLES,
                "--templates", os.path.join(EXAMPLES, "templates"),
                "--images", os.path.join(EXAMPLES, "images")]

    def open_person(self, database, person):
        self.driver.get(self.server.url("/cgi-bin/tolvar.cmd?D=%s&P=%s" % (database, person)))

    def press(self, button_text):
        """Presses the view button and waits until the page it asks for has replaced this one."""
        self.click_and_wait(self.driver.find_element(
            By.CSS_SELECTOR, 'input[type="submit"][value="%s"]' % button_text))

    def follow(self, database, person):
        """Clicks the first link of the page to the person; the link's text."""
        link = self.driver.find_element(
            By.CSS_SELECTOR, 'a[href="tolvar.cmd?D=%s&P=%s"]' % (database, person))
        text = link.text
        # The page that the link asks for must have replaced this one before the caller looks
        # at it: reading the old page while it goes away fails with a stale element.
        self.click_and_wait(link)
        return text

    def test_person_page(self):
        self.open_person("family", "I1")
        self.assertTrue(self.driver.title.startswith("Thomas Ashworth"), self.driver.title)
        text = self.browser.visible_text()
        for expected in ["Thomas Ashworth", "Heinrich Ashworth", "Maria Isabel de la Cruz",
                         "Margaret Fairbairn", "Civil engineer", "23 Warwick Road",
                         "a sample family tree", "by version 2.1 of the program"]:
            self.assertIn(expected, text)
        picture = self.driver.find_element(By.CSS_SELECTOR, 'img[src="/images/portrait-i1.jpg"]')
        self.assertGreater(self.driver.execute_script("return arguments[0].naturalWidth", picture),
                           0, "the picture did not load")
        self.browser.screenshot("tolvar-person")

    def test_view_buttons(self):
        cases = [  # button, view letter asked for, text the page shows, screenshot
            ("Person.Descendants", "D", EN["Person.DirectDescendants"], "tolvar-descendants"),
            ("Person.Ancestors", "A", EN["Person.AncestorsDirect"], "tolvar-ancestors"),
            ("Person.Everyone", "E", "Richard Ashworth", "tolvar-everyone"),
            ("Person.ReallyEveryone", "G", "Jean MacLeod", "tolvar-everyone-all"),
        ]
        for key, view, expected, screenshot in cases:
            with self.subTest(button=key):
                self.open_person("family", "I3")
                self.press(EN[key])
                self.assertEqual(query_of(self.driver.current_url).get("V"), view)
                text = self.browser.visible_text()
                self.assertIn(expected, text)
                self.assertIn("Heinrich Ashworth", text)
                self.browser.screenshot(screenshot)

    def test_names_only_and_complete(self):
        for view, heading in [("D", "Person.DirectDescendants"), ("A", "Person.AncestorsDirect")]:
            with self.subTest(view=view):
                self.driver.get(self.server.url(
                    "/cgi-bin/tolvar.cmd?D=family&P=I3&V=" + view))
                names_only = self.browser.visible_text()
                self.press(EN["Person.Complete"])
                self.assertEqual(query_of(self.driver.current_url).get("V"), view + "+")
                complete = self.browser.visible_text()
                self.assertIn(EN[heading], complete)
                # Complete mode shows each person's details, which names only leaves out.
                self.assertIn("12 March 1874", complete)
                self.assertNotIn("12 March 1874", names_only)
                self.browser.screenshot("tolvar-complete-" + view)
                self.press(EN["Person.NamesOnly"])
                self.assertEqual(query_of(self.driver.current_url).get("V"), view)
                self.assertEqual(self.browser.visible_text(), names_only)

    def test_links_to_people_parents_and_the_other_database(self):
        # A person link: the spouse on Thomas's page.
        self.open_person("family", "I1")
        self.assertIn("Margaret Fairbairn", self.follow("family", "I2"))
        self.assertTrue(self.driver.title.startswith("Margaret Fairbairn"))
        self.assertIn("Thomas Ashworth", self.browser.visible_text())
        self.browser.screenshot("tolvar-spouse")
        # A parent link: Thomas's father.
        self.open_person("family", "I1")
        self.assertIn("Heinrich Ashworth", self.follow("family", "I3"))
        self.assertTrue(self.driver.title.startswith("Heinrich Ashworth"))
        self.browser.screenshot("tolvar-parent")
        # Margaret's parents are kept in the other database.
        self.open_person("family", "I2")
        self.assertIn("Robert Fairbairn", self.follow("inlaws", "I1"))
        self.assertEqual(query_of(self.driver.current_url), {"D": "inlaws", "P": "I1"})
        self.assertTrue(self.driver.title.startswith("Robert Fairbairn"))
        self.assertIn("Jean MacLeod", self.browser.visible_text())
        self.browser.screenshot("tolvar-other-database")

    def click_and_wait(self, element):
        """Clicks the element and waits until the page it asks for has replaced this one."""
        element.click()

        def replaced(_driver):
            # While the old page goes away, chromium may answer for its element either that the
            # element is stale or that its node no longer belongs to the document: both say the
            # page was replaced.
            try:
                element.is_enabled()
                return False
            except WebDriverException:
                return True

        WebDriverWait(self.driver, 30).until(replaced)

    def test_surname_index_from_the_header_to_a_person(self):
        self.open_person("family", "I1")
        # The header template leads to the surname index of the database.
        self.click_and_wait(self.driver.find_element(
            By.CSS_SELECTOR, '#demo-surnames a[href$="D=family&V=S"]'))
        self.assertEqual(query_of(self.driver.current_url), {"D": "family", "V": "S"})
        self.assertEqual(self.driver.title, EN["Tolvar.ListingSurnames"])
        text = self.browser.visible_text()
        for expected in ["Ashworth (16)", "Müller (3)", "van der Berg", EN["Surname.NoSurname"]]:
            self.assertIn(expected, text)
        self.browser.screenshot("tolvar-surnames")
        # An initial jumps to its group on the page.
        self.driver.find_element(By.LINK_TEXT, "M").click()
        self.assertEqual(urlparse(self.driver.current_url).fragment,
                         self.driver.find_element(By.XPATH, "//h3[text()='M']").get_attribute("id"))
        # A surname with a letter beyond ASCII: its link is percent-encoded and leads to its page.
        self.click_and_wait(self.driver.find_element(By.LINK_TEXT, "Müller"))
        self.assertEqual(query_of(self.driver.current_url),
                         {"D": "family", "V": "S", "N": "Müller"})
        text = self.browser.visible_text()
        self.assertRegex(text, r"Friedrich Müller\s+1815 - 1880")
        self.assertIn(EN["Person.Total"].replace("%1", "3"), text)
        self.browser.screenshot("tolvar-surname-mueller")
        # A person of that surname.
        self.assertIn("Katharina Müller", self.follow("family", "I12"))
        self.assertTrue(self.driver.title.startswith("Katharina Müller"), self.driver.title)
        self.browser.screenshot("tolvar-surname-person")

    def test_search_form_of_the_pages_and_of_the_header(self):
        # The program's own form on the surname index: words typed in, the button pressed.
        self.driver.get(self.server.url("/cgi-bin/tolvar.cmd?D=family&V=S"))
        form = self.driver.find_element(By.CSS_SELECTOR, 'form[action="tolvar.cmd"]')
        form.find_element(By.CSS_SELECTOR, 'input[name="N"]').send_keys("van der b")
        self.click_and_wait(form.find_element(By.CSS_SELECTOR, 'input[type="submit"]'))
        self.assertEqual(query_of(self.driver.current_url),
                         {"D": "family", "V": "F", "N": "van der b"})
        self.assertEqual(self.driver.title, EN["Tolvar.ListingSearch"].replace("%a", "van der b"))
        text = self.browser.visible_text()
        for name in ["Cornelis van der Berg", "Johanna Maria van der Berg", "Willem van der Berg"]:
            self.assertIn(name, text)
        self.assertIn(EN["Person.Total"].replace("%1", "6"), text)
        self.assertNotIn("Thomas Ashworth", text)
        # The form keeps the words; a letter beyond ASCII goes through as typed.
        box = self.driver.find_element(By.CSS_SELECTOR, 'form[action="tolvar.cmd"] input[name="N"]')
        self.assertEqual(box.get_attribute("value"), "van der b")
        box.clear()
        box.send_keys("MÜLLER kat")
        self.click_and_wait(self.driver.find_element(
            By.CSS_SELECTOR, 'form[action="tolvar.cmd"] input[type="submit"]'))
        self.assertRegex(self.browser.visible_text(), r"Katharina Müller\s+1845 - 1920")
        self.browser.screenshot("tolvar-search")
        # A found person's link leads to the person.
        self.assertIn("Katharina Müller", self.follow("family", "I12"))
        # The demo's header template has a search form of its own, with a choice of database.
        header = self.driver.find_element(By.CSS_SELECTOR, "#demo-search")
        header.find_element(By.CSS_SELECTOR, 'option[value="inlaws"]').click()
        header.find_element(By.CSS_SELECTOR, 'input[name="N"]').send_keys("jean")
        self.click_and_wait(header.find_element(By.CSS_SELECTOR, 'input[type="submit"]'))
        self.assertEqual(query_of(self.driver.current_url), {"D": "inlaws", "V": "F", "N": "jean"})
        self.assertIn("Jean MacLeod", self.browser.visible_text())
        # The everyone pages carry the form too.
        for view in ["E", "G"]:
            with self.subTest(view=view):
                self.driver.get(self.server.url("/cgi-bin/tolvar.cmd?D=family&V=" + view))
                self.driver.find_element(
                    By.CSS_SELECTOR, 'form[action="tolvar.cmd"] input[name="N"]').send_keys("greta")
                self.click_and_wait(self.driver.find_element(By.CSS_SELECTOR,
                    'form[action="tolvar.cmd"] input[name="V"][value="F"] ~ input[type="submit"]'))
                self.assertEqual(query_of(self.driver.current_url).get("N"), "greta")
                self.assertIn("Greta", self.browser.visible_text())


class StaticPageInBrowser(SiteInBrowser):
    """The page of each database written by Vesmark, served as a static file."""

    @classmethod
    def site_arguments(cls):
        return ["--data", EXAMPLES,
                "--templates", os.path.join(EXAMPLES, "templates"),
                "--images", os.path.join(EXAMPLES, "images"), "--static"]

    # Where the target of the page's fragment is: its top against the window, whether the window
    # is scrolled to the end of the page (a target near the end cannot reach the top), and the
    # first text at the target (its own, or that of the first element after it that has text).
    WHERE_IS_TARGET = """
        const id = decodeURIComponent(location.hash.slice(1));
        const target = document.getElementById(id) || document.getElementsByName(id)[0];
        if (!target) return null;
        const end = window.scrollY + window.innerHeight >= document.documentElement.scrollHeight - 2;
        let node = target, text = '';
        while (node && !(text = (node.innerText || '').trim())) node = node.nextElementSibling;
        if (!text && target.parentElement) text = target.parentElement.innerText || '';
        return [target.getBoundingClientRect().top, end, text.slice(0, 300)];
    """

    def assertAtPerson(self, where, name, context):
        self.assertIsNotNone(where, context + ": no element for the fragment")
        top, at_end, text = where
        self.assertTrue(abs(top) <= 2 or (top > 0 and at_end), (context, top, at_end))
        self.assertIn(name, " ".join(text.split()), context)

    def test_in_page_links_jump_to_their_person(self):
        names = display_names(self.server.path("cgi-bin", "data", "family.ged"))
        self.driver.get(self.server.url("/family.html"))
        self.assertIn("Thomas Ashworth", self.browser.visible_text())
        self.browser.screenshot("vesmark-family")
        # Every link to "#id" clicked in turn, from the top of the page, with where it led.
        jumps = self.driver.execute_script("""
            const whereIsTarget = () => { %s };
            const jumps = [];
            for (const link of document.querySelectorAll('a[href^="#"]')) {
              window.scrollTo(0, 0);
              link.click();
              jumps.push([link.getAttribute('href'), location.hash, whereIsTarget()]);
            }
            return jumps;""" % self.WHERE_IS_TARGET)
        self.assertGreater(len(jumps), 39)
        for href, fragment, where in jumps:
            with self.subTest(link=href):
                self.assertEqual(fragment, href)
                self.assertAtPerson(where, names[href[1:]], href)
        # One of them with a real click of the mouse.
        link = self.driver.find_element(By.CSS_SELECTOR, 'a[href="#I3"]')
        self.driver.execute_script("arguments[0].scrollIntoView()", link)
        link.click()
        self.assertEqual(urlparse(self.driver.current_url).fragment, "I3")
        self.assertAtPerson(self.driver.execute_script(self.WHERE_IS_TARGET),
                            "Heinrich Ashworth", "#I3")
        self.browser.screenshot("vesmark-family-at-I3")

    def test_links_into_the_other_database_open_it_at_the_person(self):
        inlaws = display_names(self.server.path("cgi-bin", "data", "inlaws.ged"))
        self.driver.get(self.server.url("/family.html"))
        targets = self.driver.execute_script(
            "return Array.from(document.querySelectorAll('a[href^=\"inlaws.html#\"]'), "
            "a => a.getAttribute('href'))")
        self.assertTrue(targets, "family.html links nowhere into inlaws.html")
        for href in sorted(set(targets)):
            with self.subTest(link=href):
                self.driver.get(self.server.url("/family.html"))
                link = self.driver.find_element(By.CSS_SELECTOR, 'a[href="%s"]' % href)
                self.driver.execute_script("arguments[0].scrollIntoView()", link)
                link.click()
                self.assertEqual(urlparse(self.driver.current_url).path, "/inlaws.html")
                person = urlparse(self.driver.current_url).fragment
                self.assertEqual(person, href.split("#", 1)[1])
                self.assertAtPerson(self.driver.execute_script(self.WHERE_IS_TARGET),
                                    inlaws[person], href)
        self.browser.screenshot("vesmark-inlaws-at-person")


class PagesOnEveryScreen(SiteInBrowser):
    """Every kind of page of both programs on a desktop window and on a phone: never wider than
    the screen (only the chart scrolls, inside its own box), text never smaller than the
    browser's default size, a picture of each kept."""

    PAGES = [  # name, target
        ("person", "/cgi-bin/tolvar.cmd?D=family&P=I1"),
        ("ancestors", "/cgi-bin/tolvar.cmd?D=family&P=I1&V=A"),
        ("ancestors-complete", "/cgi-bin/tolvar.cmd?D=family&P=I1&V=A+"),
        ("descendants", "/cgi-bin/tolvar.cmd?D=family&P=I21&V=D"),
        ("descendants-complete", "/cgi-bin/tolvar.cmd?D=family&P=I21&V=D+"),
        ("everyone", "/cgi-bin/tolvar.cmd?D=family&V=E"),
        ("everyone-complete", "/cgi-bin/tolvar.cmd?D=family&V=E+"),
        ("everyone-all", "/cgi-bin/tolvar.cmd?D=family&V=G"),
        ("surnames", "/cgi-bin/tolvar.cmd?D=family&V=S"),
        ("surname", "/cgi-bin/tolvar.cmd?D=family&V=S&N=van%20der%20Berg"),
        ("search", "/cgi-bin/tolvar.cmd?D=family&V=F&N=van+der+Berg"),
        ("no-record", "/cgi-bin/tolvar.cmd?D=family&P=I999"),
        ("no-database", "/cgi-bin/tolvar.cmd?D=nosuch&P=I1"),
        ("static-family", "/family.html"),
        ("static-inlaws", "/inlaws.html"),
    ]

    @classmethod
    def site_arguments(cls):
        return ["--data", EXAMPLES,
                "--templates", os.path.join(EXAMPLES, "templates"),
                "--images", os.path.join(EXAMPLES, "images"), "--static"]

    def test_every_page_fits_the_screen_in_readable_type(self):
        self.check_pages_on_every_screen(self.PAGES)

    def test_the_chart_scrolls_inside_its_box_on_a_phone(self):
        self.browser.emulate(390, 844, True)
        try:
            self.driver.get(self.server.url("/cgi-bin/tolvar.cmd?D=family&P=I1"))
            chart = self.driver.find_element(By.TAG_NAME, "pre")
            inner, outer = self.driver.execute_script(
                "return [arguments[0].scrollWidth, arguments[0].clientWidth]", chart)
            self.assertGreater(inner, outer)  # the chart is wider than its box...
            self.driver.execute_script("arguments[0].scrollLeft = 10000", chart)
            self.assertGreater(self.driver.execute_script("return arguments[0].scrollLeft", chart),
                               0)  # ...which scrolls to show the rest
            self.assertEqual(self.driver.execute_script("return window.scrollX"), 0)
        finally:
            self.browser.end_emulation()


if __name__ == "__main__":
    unittest.main(verbosity=2)
