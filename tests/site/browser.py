"""Headless chromium driven through chromium-driver and python3-selenium, for the tests of
tests/site: a fresh profile per browser, no network traffic of its own, screenshots kept in the
build directory (SITE_TEST_SCREENSHOTS)."""

import base64
import os
import shutil
import tempfile
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

from site_server import SiteServer

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"


class Browser:
    """A context manager holding one headless chromium (self.driver)."""

    def __enter__(self):
        self.profile = tempfile.mkdtemp(prefix="tolvar-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in ["--headless=new", "--no-sandbox", "--disable-gpu",
                         "--disable-background-networking", "--disable-component-update",
                         "--disable-sync", "--no-first-run", "--disable-dev-shm-usage",
                         # Hundreds of in-page jumps in a row are a test, not a flood.
                         "--disable-ipc-flooding-protection",
                         "--window-size=1200,900", "--user-data-dir=" + self.profile]:
            options.add_argument(argument)
        try:
            self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        except BaseException:
            shutil.rmtree(self.profile, ignore_errors=True)
            raise
        self.driver.set_page_load_timeout(60)
        return self

    def __exit__(self, *exc):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)
        return False

    def visible_text(self):
        return self.driver.find_element(By.TAG_NAME, "body").text

    def screenshot(self, name):
        """Keeps a screenshot of the whole page as <name>.png; its path."""
        folder = os.environ.get("SITE_TEST_SCREENSHOTS") or tempfile.gettempdir()
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name + ".png")
        # Make the window as tall as the page (within reason) so that the picture shows it all.
        height = self.driver.execute_script(
            "return Math.min(document.documentElement.scrollHeight, 6000)")
        self.driver.set_window_size(1200, max(900, height))
        self.driver.save_screenshot(path)
        self.driver.set_window_size(1200, 900)
        return path

    def emulate(self, width, height, mobile):
        """Lays pages out as a screen of width x height CSS pixels: a phone (`mobile`, which
        honours the page's viewport line, as a phone's browser does) or a desktop window."""
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 2 if mobile else 1,
            "mobile": mobile})

    def end_emulation(self):
        self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def screenshot_page(self, name, most_height=6000):
        """Keeps a picture of the page at the emulated screen's width, as tall as the page (at
        most `most_height` CSS pixels), as <name>.png; its path."""
        folder = os.environ.get("SITE_TEST_SCREENSHOTS") or tempfile.gettempdir()
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name + ".png")
        width, height = self.driver.execute_script(
            "return [window.innerWidth, document.documentElement.scrollHeight]")
        shot = self.driver.execute_cdp_cmd("Page.captureScreenshot", {
            "format": "png", "captureBeyondViewport": True,
            "clip": {"x": 0, "y": 0, "width": width, "height": min(height, most_height),
                     "scale": 1}})
        with open(path, "wb") as picture:
            picture.write(base64.b64decode(shot["data"]))
        return path


class SiteInBrowser(unittest.TestCase):
    """Test cases that share, for their whole class, one site served by lighttpd (self.server,
    laid out by make-site.sh with the class's site_arguments()) and one headless chromium
    (self.browser, self.driver). A class with DATA_FILES (pairs of a file and the name it gets)
    publishes those databases from a data folder of its own, with their static pages."""

    DATA_FILES = ()
    SCREENS = [("desktop", 1280, 900, False), ("phone", 390, 844, True)]

    # The page's measures: its width and the screen's, the widest box outside the chart, the
    # smallest text size with the element that has it, the default size, the viewport line.
    MEASURE = """
        const root = document.documentElement;
        const defaultSize = parseFloat(getComputedStyle(root).fontSize);
        let smallest = [1e9, ''];
        let widest = [0, ''];
        for (const element of document.body.querySelectorAll('*')) {
          if (element.closest('pre')) continue;
          const box = element.getBoundingClientRect();
          if (box.right > widest[0]) widest = [box.right, element.tagName];
          const ownText = Array.from(element.childNodes).some(
              n => n.nodeType === Node.TEXT_NODE && n.textContent.trim() !== '');
          const size = parseFloat(getComputedStyle(element).fontSize);
          if (ownText && size < smallest[0]) smallest = [size, element.tagName + ' ' +
              element.textContent.trim().slice(0, 40)];
        }
        const charts = Array.from(document.querySelectorAll('pre'), pre => [
            pre.getBoundingClientRect().right, getComputedStyle(pre).overflowX,
            parseFloat(getComputedStyle(pre).fontSize)]);
        const viewport = document.querySelector('meta[name="viewport"]');
        return {scrollWidth: root.scrollWidth, screenWidth: window.innerWidth,
                widest: widest, smallest: smallest, defaultSize: defaultSize, charts: charts,
                viewport: viewport ? viewport.getAttribute('content') : null,
                stylesheet: !!document.querySelector('link[rel="stylesheet"]')};
    """


    @classmethod
    def site_arguments(cls):
        return ["--data", cls.data, "--static"]

    @classmethod
    def setUpClass(cls):
        cls.data = None
        if cls.DATA_FILES:
            cls.data = tempfile.mkdtemp(prefix="site-data-")
            for path, name in cls.DATA_FILES:
                shutil.copy(path, os.path.join(cls.data, name))
        try:
            cls.server = SiteServer(cls.site_arguments())
            cls.server.__enter__()
        except BaseException:
            cls._remove_data()
            raise
        try:
            cls.browser = Browser().__enter__()
        except BaseException:
            cls.server.__exit__(None, None, None)
            cls._remove_data()
            raise
        cls.driver = cls.browser.driver

    @classmethod
    def tearDownClass(cls):
        cls.browser.__exit__(None, None, None)
        cls.server.__exit__(None, None, None)
        cls._remove_data()

    @classmethod
    def _remove_data(cls):
        if cls.data:
            shutil.rmtree(cls.data, ignore_errors=True)

    def check_pages_on_every_screen(self, pages):
        """Opens each (name, target) of `pages` on every screen and keeps a screenshot of it
        ("screen-<screen>-<name>"): never wider than the screen but for the chart's own box, text
        never smaller than the browser's default size, the viewport line and the stylesheet."""
        for screen, width, height, mobile in self.SCREENS:
            self.browser.emulate(width, height, mobile)
            try:
                for name, target in pages:
                    with self.subTest(screen=screen, page=name):
                        self.driver.get(self.server.url(target))
                        m = self.driver.execute_script(self.MEASURE)
                        self.browser.screenshot_page("screen-%s-%s" % (screen, name))
                        self.assertEqual(m["viewport"], "width=device-width, initial-scale=1")
                        self.assertTrue(m["stylesheet"])
                        self.assertEqual(m["screenWidth"], width)
                        # Nothing but the chart's own box is wider than the screen.
                        self.assertLessEqual(m["scrollWidth"], width, m)
                        self.assertLessEqual(m["widest"][0], width + 0.5, m)
                        for right, overflow, size in m["charts"]:
                            self.assertLessEqual(right, width + 0.5, m)
                            self.assertEqual(overflow, "auto")
                            self.assertGreaterEqual(size, m["defaultSize"])
                        self.assertGreaterEqual(m["smallest"][0], m["defaultSize"], m)
            finally:
                self.browser.end_emulation()
