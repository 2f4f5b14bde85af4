import { mount } from "../shared/mount";
import { Island } from "./Island";

mount(Island);
