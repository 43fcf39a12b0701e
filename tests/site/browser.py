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
    laid out by make-site.sh with the class's SITE_ARGUMENTS or site_arguments()) and one headless
    chromium (self.browser, self.driver)."""

    SITE_ARGUMENTS = ()

    @classmethod
    def site_arguments(cls):
        return list(cls.SITE_ARGUMENTS)

    @classmethod
    def setUpClass(cls):
        cls.server = SiteServer(cls.site_arguments())
        cls.server.__enter__()
        try:
            cls.browser = Browser().__enter__()
        except BaseException:
            cls.server.__exit__(None, None, None)
            raise
        cls.driver = cls.browser.driver

    @classmethod
    def tearDownClass(cls):
        cls.browser.__exit__(None, None, None)
        cls.server.__exit__(None, None, None)
