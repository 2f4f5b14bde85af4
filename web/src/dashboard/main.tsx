import { mount } from "../shared/mount";
import { Dashboard } from "./Dashboard";

mount(Dashboard);
