#pragma once

class DashboardServices;
class SalesScreenServices;
class ShellServices;
class UpdateChecker;

// The services objects of the window's screens, handed down from the root to each page.
struct PageServices {
    ShellServices& shell;
    UpdateChecker& updates;
    SalesScreenServices& sales;
    DashboardServices& dashboard;

    // The program's own.
    static PageServices real();
};
