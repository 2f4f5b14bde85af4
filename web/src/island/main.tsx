import { mount } from "../shared/mount";
import "../stub/stub.css";
import { Island } from "./Island";

mount(Island);
